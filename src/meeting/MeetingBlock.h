#pragma once
// One question of the live meeting as the island and the live page show it: what was
// asked, where it came from, the search results, the answer and how far the work on it
// has come. A plain value; the model changes blocks only through its update step.
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <optional>

#include "archive/records/SavedQuestion.h"
#include "engine/replies/Card.h"

namespace velmo {

struct MeetingBlock {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString question MEMBER question)
    Q_PROPERTY(QString origin READ originKind)
    Q_PROPERTY(QString voice READ voiceKey)
    Q_PROPERTY(QString channel READ slackChannel)
    Q_PROPERTY(QString author READ slackAuthor)
    Q_PROPERTY(QDateTime at MEMBER at)
    Q_PROPERTY(QString phase READ phaseKind)
    Q_PROPERTY(QString failure READ failureText)
    Q_PROPERTY(QVariantList cards READ cardList)
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(bool hasAnswer READ hasAnswer)
    Q_PROPERTY(QString answer READ answerText)
    Q_PROPERTY(QVariantList cited READ citedList)
    Q_PROPERTY(bool answerDone MEMBER answerDone)
    Q_PROPERTY(bool fallback MEMBER fallback)
    Q_PROPERTY(QString trouble READ troubleText)
    Q_PROPERTY(bool noSource MEMBER noSource)
    Q_PROPERTY(bool firstNoSource MEMBER firstNoSource)
    Q_PROPERTY(QString waitingSync READ waitingSyncText)
    Q_PROPERTY(bool sample MEMBER sample)
    Q_PROPERTY(bool practice MEMBER practice)

public:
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
    bool extractive = false;  // the answer is the passages' own lines: no AI wrote it
    QList<qint64> cited;
    bool answerDone = false;  // all work on the block is over
    bool fallback = false;    // low confidence: no answer is asked for
    std::optional<QString> trouble;
    bool noSource = false;
    bool firstNoSource = false;
    std::optional<QString> waitingSync;
    bool sample = false;
    bool practice = false;
    // One of the guide's practice questions, asked on the island as if typed.
    bool fromGuide = false;

    bool operator==(const MeetingBlock&) const = default;

    // What views read: "voice", "slack" or "typed"; "failed", "finding" or "found"; the
    // optional texts as empty text when absent.
    QString originKind() const;
    QString voiceKey() const { return origin.voice.value_or(QString()); }
    QString slackChannel() const { return origin.channel; }
    QString slackAuthor() const { return origin.author; }
    QString phaseKind() const;
    QString failureText() const { return phase.text; }
    QVariantList cardList() const;
    bool hasAnswer() const { return answer.has_value(); }
    QString answerText() const { return answer.value_or(QString()); }
    QVariantList citedList() const;
    QString troubleText() const { return trouble.value_or(QString()); }
    QString waitingSyncText() const { return waitingSync.value_or(QString()); }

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

Q_DECLARE_METATYPE(velmo::MeetingBlock)
