/*
 * Reads typed values out of JSON, in a strict and a loose style. The strict readers look keys up
 * through member(), which folds an absent key, a null value and a non-object into one answer, and
 * they throw BadRequest naming the key when the type is wrong. str, num and flag do their own
 * lookup and return the fallback for a wrong type as well. parseBody heads the strict path: what
 * it returns is an object.
 */
#include "JsonUtil.h"

namespace velmo::engine::json {

Json parseBody(const std::string& body)
{
    // These four characters are all the whitespace JSON knows, so a body of "\r\n" gives {}
    // instead of failing in the parser.
    bool blank = true;
    for (char c : body)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            blank = false;
    if (blank)
        return Json::object();
    // The false turns the parser's exceptions off: bad input comes back as a discarded value,
    // which becomes a BadRequest below.
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        throw BadRequest("body is not JSON");
    if (!parsed.is_object())
        throw BadRequest("body is not a JSON object");
    return parsed;
}

// The result points into obj, so it holds only while obj lives and is not changed.
static const Json* member(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::string> optString(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw BadRequest(std::string(key) + " must be a string");
    return v->get<std::string>();
}

std::string needString(const Json& obj, const char* key)
{
    auto v = optString(obj, key);
    if (!v)
        throw BadRequest(std::string(key) + " is missing");
    return *v;
}

bool optBool(const Json& obj, const char* key, bool fallback)
{
    const Json* v = member(obj, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        throw BadRequest(std::string(key) + " must be true or false");
    return v->get<bool>();
}

std::optional<long long> optInt(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    // Goes by how the number was written: 3 passes, while 3.0 is stored as floating point and is
    // rejected.
    if (!v->is_number_integer())
        throw BadRequest(std::string(key) + " must be an integer");
    return v->get<long long>();
}

std::vector<std::string> optStrings(const Json& obj, const char* key)
{
    std::vector<std::string> out;
    const Json* v = member(obj, key);
    if (!v)
        return out;
    if (!v->is_array())
        throw BadRequest(std::string(key) + " must be a list");
    for (const Json& item : *v) {
        // One wrong item rejects the whole list; nothing is skipped or converted.
        if (!item.is_string())
            throw BadRequest(std::string(key) + " must hold strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<long long> optInts(const Json& obj, const char* key)
{
    std::vector<long long> out;
    const Json* v = member(obj, key);
    if (!v)
        return out;
    if (!v->is_array())
        throw BadRequest(std::string(key) + " must be a list");
    for (const Json& item : *v) {
        if (!item.is_number_integer())
            throw BadRequest(std::string(key) + " must hold integers");
        out.push_back(item.get<long long>());
    }
    return out;
}

std::vector<float> needFloats(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    // Absent and null are errors here, unlike in optStrings and optInts, but an empty list passes.
    if (!v || !v->is_array())
        throw BadRequest(std::string(key) + " must be a list of numbers");
    std::vector<float> out;
    out.reserve(v->size());
    for (const Json& item : *v) {
        if (!item.is_number())
            throw BadRequest(std::string(key) + " must hold numbers");
        out.push_back(item.get<float>());
    }
    return out;
}

std::string str(const Json& obj, const char* key, const std::string& fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return fallback;
    return it->get<std::string>();
}

long long num(const Json& obj, const char* key, long long fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    // Takes fractions too, and the conversion below cuts them off: 2.7 gives 2.
    if (it == obj.end() || !it->is_number())
        return fallback;
    return it->get<long long>();
}

bool flag(const Json& obj, const char* key, bool fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean())
        return fallback;
    return it->get<bool>();
}

} // namespace velmo::engine::json
