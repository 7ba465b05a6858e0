#pragma once

#include "Ai.h"
#include "Index.h"
#include "JsonUtil.h"

#include <optional>
#include <string>
#include <vector>

namespace velmo::engine {

// The text that opens an answer when the found material holds none; the app counts such
// a question as unanswered.
extern const char* const kNoAnswer;

struct AnswerReply {
    std::optional<std::string> answer;
    // The chunk numbers of the passages the answer cites, in the order it first cites
    // them; the text itself marks them by their position among the given passages.
    std::vector<long long> cited;
    std::optional<std::string> dropped;
    std::optional<std::string> error;
    std::optional<std::string> errorKind;
    std::optional<std::string> errorHost; // with "unresolved": the host no name server knows; with a
                                          // certificate or proxy failure, the party that failed
    std::optional<std::string> errorDetail; // why a certificate was refused
    bool extractive = false;
    Json toJson() const;
};

// Writes the answer to a question from the given passages (numbered from 1 in the given
// order), citing them as "[n]": through the AI service when one is reachable, otherwise
// from the passages' own lines.
AnswerReply writeAnswer(AiAccess& ai, const std::string& question, const std::vector<std::string>& context,
                        const std::vector<ChunkRow>& chunks);
AnswerReply extractiveAnswer(const std::string& question, const std::vector<ChunkRow>& chunks);

struct NoteLine {
    std::string id;
    std::string text;
    std::string speaker; // as the notes should name them ("나", "상대", a name, "화자 2")
};

struct LedgerReply {
    Json items = Json::array();
    std::optional<std::string> title;
    std::vector<std::string> summary;
    std::optional<std::string> error;
    std::optional<std::string> errorKind;
    std::optional<std::string> errorHost; // with "unresolved": the host no name server knows; with a
                                          // certificate or proxy failure, the party that failed
    std::optional<std::string> errorDetail; // why a certificate was refused
    bool extractive = false;
    Json toJson() const;
};

// The meeting notes: title, summary, decisions and to-dos. Through the AI service when
// one is configured (its failure is reported, so the app can write them again later);
// without any AI access, from phrase rules over the transcript.
LedgerReply writeNotes(AiAccess& ai, const std::vector<NoteLine>& lines, const std::vector<std::string>& asked);
LedgerReply extractiveNotes(const std::vector<NoteLine>& lines, const std::vector<std::string>& asked);
// Reads the AI's notes; nothing when the reply is not notes.
std::optional<LedgerReply> parseNotes(const std::string& reply, const std::vector<NoteLine>& lines);

// "내일", "다음 주 금요일까지", "by Friday"... the first due phrase of a text.
std::string duePhrase(const std::string& text);

} // namespace velmo::engine
