#pragma once

#include "Ai.h"
#include "JsonUtil.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmo::engine {

struct Word {
    std::string text;
    double start = 0; // seconds from the start of the utterance
    double end = 0;
};

// What transcription gives for one utterance. The optional members are only ever set by
// a script and then replace the engine's own judgement.
struct Transcript {
    std::string text;
    std::vector<Word> words;
    bool hasWords = false;
    std::string error;     // why there is no text
    std::string errorKind; // engine vocabulary
    std::string errorHost; // with "unresolved": the host name no name server knows; with a
                           // certificate or proxy failure, the party that failed
    std::string errorDetail; // why a certificate was refused
    bool scripted = false;
    std::optional<std::string> voice, person, skipped, mergedFrom;
    std::optional<bool> fired, ending;
    std::optional<double> pLookup, pEnd;
    int delayMs = 0;
};

// An ordered list of scripted replies (VELMO_ENGINE_SCRIPT), for tests and demos:
// either a JSON list of replies or {"loop": bool, "replies": [...]}; each reply is
// {"text", "words": [{"text","start","end"}], "voice", "person", "fired", "ending",
//  "p_lookup", "p_end", "skipped", "merged_from", "error", "error_kind", "delay_ms"}.
class Script {
public:
    // Throws BadRequest with the reason when the file cannot be used.
    static Script load(const std::string& file);
    std::optional<Transcript> next();
    size_t size() const { return m_replies.size(); }
    const std::string& file() const { return m_file; }

private:
    std::string m_file;
    std::vector<Transcript> m_replies;
    bool m_loop = false;
    size_t m_next = 0;
    std::unique_ptr<std::mutex> m_mutex = std::make_unique<std::mutex>();
};

// Turns utterance audio into text: the script when one is given, otherwise an
// OpenAI-compatible transcription endpoint when one is reachable with a key, otherwise
// an honest empty result.
class Transcriber {
public:
    Transcriber(AiAccess& ai, std::optional<Script>&& script, std::string language);
    Transcript transcribe(const std::string& wav, double seconds);
    std::string model() const;

private:
    AiAccess& m_ai;
    std::optional<Script> m_script;
    std::string m_language;
};

// Word timings spread over the utterance in proportion to word length, for transcripts
// that come without them.
std::vector<Word> estimateWords(const std::string& text, double seconds);

} // namespace velmo::engine
