#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmo::engine {

using Json = nlohmann::json;

// A request body that does not have the shape an endpoint needs.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace json {

// Parses a request body; an empty body counts as {}. Throws BadRequest.
Json parseBody(const std::string& body);

// Members of a request object: absent and null give the default, a wrong type throws BadRequest.
std::optional<std::string> optString(const Json& obj, const char* key);
std::string needString(const Json& obj, const char* key);
bool optBool(const Json& obj, const char* key, bool fallback);
std::optional<long long> optInt(const Json& obj, const char* key);
std::vector<std::string> optStrings(const Json& obj, const char* key);
std::vector<long long> optInts(const Json& obj, const char* key);
std::vector<float> needFloats(const Json& obj, const char* key);

// Loose readers for replies of outside services: never throw.
std::string str(const Json& obj, const char* key, const std::string& fallback = {});
long long num(const Json& obj, const char* key, long long fallback = 0);
bool flag(const Json& obj, const char* key, bool fallback = false);

} // namespace json
} // namespace velmo::engine
