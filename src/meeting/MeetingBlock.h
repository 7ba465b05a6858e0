#pragma once
// One question of the live meeting as the island and the live page show it: what was
// asked, where it came from, the search results, the answer and how far the work on it
// has come. A plain value; the model changes blocks only through its update step.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "archive/records/SavedQuestion.h"
#include "engine/replies/Card.h"

namespace velmo {

struct MeetingBlock {
    // voice (with the engine's voice key of the asker when known), slack, typed.
    struct Origin {
        enum class Case { voice, slack, typed };
        Case which = Case::typed;
        std::optional<QString> voice;  // voice only
        QString channel;               // slack only
        QString author;                // slack only

        static Origin spoken(std::optional<QString> voice) { return {Case::voice, std::move(voice), {}, {}}; }
        static Origin slack(QString channel, QString author) {
            return {Case::slack, std::nullopt, std::move(channel), std::move(author)};
        }
        static Origin typed() { return {}; }
        bool isVoice() const { return which == Case::voice; }
        bool isSlack() const { return which == Case::slack; }
        bool isTyped() const { return which == Case::typed; }
        bool operator==(const Origin&) const = default;
    };
    // finding while the search runs, then found or failed with a text for the user.
    struct Phase {
        enum class Case { failed, finding, found };
        Case which = Case::finding;
        QString text;  // failed only

        static Phase failed(QString text) { return {Case::failed, std::move(text)}; }
        static Phase finding() { return {}; }
        static Phase found() { return {Case::found, {}}; }
        bool isFailed() const { return which == Case::failed; }
        bool isFinding() const { return which == Case::finding; }
        bool isFound() const { return which == Case::found; }
        bool operator==(const Phase&) const = default;
    };

    QString id;  // "v<n>" spoken or revealed practice, "m<n>" looked up
    QString question;
    Origin origin;
    QDateTime at;
    Phase phase;
    QList<Card> cards;
    bool shown = false;  // the engine found cards worth answering from
    std::optional<QString> answer;
    QList<qint64> cited;
    bool answerDone = false;  // all work on the block is over
    bool fallback = false;    // low confidence: no answer is asked for
    std::optional<QString> trouble;
    bool noSource = false;
    bool firstNoSource = false;
    std::optional<QString> waitingSync;
    bool sample = false;
    bool practice = false;

    bool operator==(const MeetingBlock&) const = default;

    // Whether the saved question counts as left without a usable answer. A block whose
    // search or answer failed, or that is still being looked up, has no answer and counts
    // as unanswered, so a meeting never reports or exports it as answered.
    bool unanswered() const;
    // The saved form of the block; none for a Slack question, which is never saved.
    std::optional<SavedQuestion> saved() const;
    // A card as a saved question keeps it: no snippet, score, local path or repeat mark.
    static Card stored(Card card);
};

}  // namespace velmo
