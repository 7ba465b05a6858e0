/*
 * Turns one utterance of audio into a transcript, either by playing back the next scripted reply
 * or by asking the transcription service. A script is checked completely while it loads, so its
 * replies are handed out later without further parsing. When a script is present, the service is
 * not asked, even after the script has run out. Both paths fill in estimated word timings when
 * there is text but no timings came with it. Failures are returned in the transcript's error
 * fields.
 */
#include "Transcriber.h"

#include "Log.h"
#include "Text.h"

#include <fstream>

namespace velmo::engine {

namespace {

Transcript parseReply(const Json& r, size_t index)
{
    const std::string where = "reply " + std::to_string(index + 1) + ": ";
    if (!r.is_object())
        throw BadRequest(where + "not an object");
    Transcript t;
    t.scripted = true;
    try {
        t.text = json::optString(r, "text").value_or("");
        t.voice = json::optString(r, "voice");
        t.person = json::optString(r, "person");
        t.skipped = json::optString(r, "skipped");
        t.mergedFrom = json::optString(r, "merged_from");
        t.error = json::optString(r, "error").value_or("");
        t.errorKind = json::optString(r, "error_kind").value_or("");
        // Set only when the key is present and not null, so that an absent value stays distinct
        // from an explicit false.
        if (r.contains("fired") && !r["fired"].is_null())
            t.fired = json::optBool(r, "fired", false);
        if (r.contains("ending") && !r["ending"].is_null())
            t.ending = json::optBool(r, "ending", false);
        if (r.contains("p_lookup") && r["p_lookup"].is_number())
            t.pLookup = r["p_lookup"].get<double>();
        if (r.contains("p_end") && r["p_end"].is_number())
            t.pEnd = r["p_end"].get<double>();
        t.delayMs = int(json::optInt(r, "delay_ms").value_or(0));
        if (r.contains("words") && r["words"].is_array()) {
            // Set even for an empty list, which keeps transcribe() from estimating timings for
            // this reply.
            t.hasWords = true;
            for (const Json& w : r["words"]) {
                if (!w.is_object() || !w.contains("start") || !w["start"].is_number() || !w.contains("end") ||
                    !w["end"].is_number())
                    throw BadRequest("words need text, start and end");
                t.words.push_back({json::needString(w, "text"), w["start"].get<double>(), w["end"].get<double>()});
            }
        }
    } catch (const BadRequest& e) {
        // Puts the position, counted from 1, before the reason: a bad word in the third reply
        // gives "reply 3: words need text, start and end".
        throw BadRequest(where + e.what());
    }
    return t;
}

} // namespace

Script Script::load(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw BadRequest("cannot read " + file);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions turned off, bad JSON yields a discarded value, which is tested next.
    const Json j = Json::parse(data, nullptr, false);
    if (j.is_discarded())
        throw BadRequest(file + " is not JSON");
    Script s;
    s.m_file = file;
    // Points into j, which therefore has to live until the replies are parsed. A bare list has no
    // place for "loop" and plays once.
    const Json* list = &j;
    if (j.is_object()) {
        s.m_loop = json::flag(j, "loop");
        if (!j.contains("replies"))
            throw BadRequest(file + " has no replies");
        list = &j["replies"];
    }
    if (!list->is_array())
        throw BadRequest(file + ": replies must be a list");
    for (size_t i = 0; i < list->size(); ++i)
        s.m_replies.push_back(parseReply((*list)[i], i));
    return s;
}

std::optional<Transcript> Script::next()
{
    // Guards m_next, so that concurrent callers each take a different turn. It is released before
    // transcribe() sleeps for a reply's delay.
    std::lock_guard lock(*m_mutex);
    if (m_replies.empty())
        return std::nullopt;
    if (m_next >= m_replies.size()) {
        if (!m_loop)
            return std::nullopt;
        m_next = 0;
    }
    // Returns a copy, because a looping script needs the stored reply again. With two replies and
    // looping, the third call gives the first one.
    return m_replies[m_next++];
}

// The AiAccess is held by reference and must outlive this object.
Transcriber::Transcriber(AiAccess& ai, std::optional<Script>&& script, std::string language)
    : m_ai(ai), m_script(std::move(script)), m_language(std::move(language))
{
}

std::string Transcriber::model() const
{
    if (m_script)
        return "script";
    return m_ai.settings().sttModel;
}

std::vector<Word> estimateWords(const std::string& textIn, double seconds)
{
    std::vector<std::string> words;
    std::string cur;
    // Splitting by byte is sound in UTF-8, as no byte of a multi-byte character equals a blank.
    for (char c : textIn) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!cur.empty())
                words.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        words.push_back(cur);
    std::vector<Word> out;
    if (words.empty() || seconds <= 0)
        return out;
    size_t total = 0;
    // Counts characters, not bytes, so Hangul words are not weighted threefold; the extra 1 stands
    // for the gap after a word.
    for (const auto& w : words)
        total += text::countChars(w) + 1;
    const double lead = std::min(0.1, seconds * 0.05);
    const double span = std::max(0.0, seconds - 2 * lead);
    double at = lead;
    for (const auto& w : words) {
        // For "hi there" in 2 s the weights are 3 and 6 and the span is 1.8 s, so the words get
        // 0.1 to 0.64 and 0.7 to 1.78. The factor 0.9 leaves a short pause after each word.
        const double len = span * double(text::countChars(w) + 1) / double(total);
        out.push_back({w, at, at + len * 0.9});
        at += len;
    }
    return out;
}

Transcript Transcriber::transcribe(const std::string& wav, double seconds)
{
    if (m_script) {
        auto next = m_script->next();
        if (!next) {
            Transcript t;
            t.error = "script ended";
            return t;
        }
        if (next->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(next->delayMs, 20000)));
        if (!next->hasWords && !next->text.empty())
            next->words = estimateWords(next->text, seconds);
        return *next;
    }
    Transcript t;
    const auto route = m_ai.sttRoute();
    if (!route) {
        t.error = "no transcription service";
        t.errorKind = "key";
        return t;
    }
    const auto r = m_ai.transcribe(*route, wav, m_language, 20);
    if (!r.ok) {
        t.error = r.error;
        t.errorKind = r.errorKind;
        t.errorHost = r.errorHost;
        t.errorDetail = r.errorDetail;
        return t;
    }
    // The service's answer is its JSON with the text (AiAccess::transcribe reads no other).
    const Json j = Json::parse(r.body, nullptr, false);
    {
        t.text = text::trim(text::sanitize(json::str(j, "text")));
        if (j.contains("words") && j["words"].is_array()) {
            for (const Json& w : j["words"]) {
                std::string word = json::str(w, "word", json::str(w, "text"));
                // An incomplete word is skipped here, whereas in a script it rejects the file.
                if (word.empty() || !w.contains("start") || !w["start"].is_number() || !w.contains("end") ||
                    !w["end"].is_number())
                    continue;
                t.words.push_back({text::trim(text::sanitize(word)), w["start"].get<double>(), w["end"].get<double>()});
            }
            t.hasWords = !t.words.empty();
        }
    }
    // hasWords stays false, so a caller can tell estimated timings from delivered ones.
    if (!t.hasWords && !t.text.empty())
        t.words = estimateWords(t.text, seconds);
    return t;
}

} // namespace velmo::engine
