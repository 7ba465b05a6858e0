#pragma once
// The decisions of the live meeting that need no running meeting: problem texts, which
// utterances are taken, the spoken context, log lines, and how a question block reads
// once it is saved. The model calls them with snapshots of its own fields; tests call
// them with tables.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {
struct Card;
}

namespace velmo::meeting {

// What the account tells about the user when an engine call failed for want of a key.
struct AccountFacts {
    bool signedIn = false;   // a session token is present
    QString status;          // "none", "waiting", "active", "blocked" or empty when unknown
    bool offered = true;     // the build has an account server
    QString keyState;        // the engine's word on the user's own AI key: "refused", "address"
                             // (the service's address cannot carry it), "keyring" (the keyring
                             // has not answered its read), or else
};

// The Korean problem text for an engine error kind. `host` names the service's host for
// "unresolved" (a name no name server knows), and who failed for a refused certificate
// ("certificate": the service; "proxy_certificate": the proxy, with `detail` the reason) or
// a proxy ("proxy_auth": it asks for a password, "proxy_refused": it refuses the connection
// or cannot be reached, "proxy_denied": it answered the tunnel with a refusal, `detail` its
// status, or hung up on it, "proxy_unusable": a kind that cannot be used), and the AI service
// `host` that answered, but not with its answer ("service": a status of no other kind,
// `detail` the status; "web_page": a web page in its place, such as a network's sign-in page;
// "unreadable": what cannot be read). "인터넷 연결이 끊겼어요" is for a lost connection only,
// "검색 엔진에 연결하지 못했어요" for the engine only. Short and Korean (the island's pill shows
// it). Who failed is named in the words every road uses (HttpFailure::partyText).
QString say(const QString& kind, const AccountFacts& account = {}, const QString& host = {},
            const QString& detail = {});
// The host `host` of a failure of `kind` as the island's pill names it, on its one line: one
// longer than 24 characters keeps its first 8 and its last 15 (the name's end, whose it is)
// around "…", as the pill shortens its other long texts; the page and the logs keep it
// whole. A proxy's or the desktop's setting (`proxy_…`) is named as it is.
QString pillHost(const QString& kind, const QString& host);
// The same with the English detail the short text leaves out (a certificate's reason as the
// transport gave it, what was read of an unreadable answer), for the meeting's page.
QString sayInFull(const QString& kind, const AccountFacts& account = {}, const QString& host = {},
                  const QString& detail = {});
// What sayInFull adds to say: ": " and the English detail, or "".
QString fullDetail(const QString& kind, const QString& detail);
// The one trouble the meeting shows (the island, the main window, the AI pane): a meeting
// that is not being saved (`notSaved`: its words may be lost) outranks every other problem,
// a missing key included; then the problem last reported (`problem`); then recording sound
// that was lost (`audioLost`).
std::optional<QString> shownTrouble(const std::optional<QString>& problem, const std::optional<QString>& notSaved,
                                    const std::optional<QString>& audioLost);

// Kinds shown at their first failure; the others only from the second failure in a row.
bool showsAtOnce(const QString& kind);

// The value after the first "--hold-ms" among the arguments, as a signed decimal
// integer; 0 when the flag is missing, last, or followed by no integer.
int parseHoldMs(const QStringList& arguments);

// One entry of the short spoken context kept for questions.
struct ContextLine {
    QString id;    // line key
    QString line;  // speaker name, ": ", text
    bool operator==(const ContextLine&) const = default;
};

// How many lines of the conversation the spoken context keeps: a meeting's answer
// request carries them all (the privacy page says so).
inline constexpr int contextLines = 3;
// How many found passages an answer request carries at most (the privacy page says so).
inline constexpr int answerPassages = 5;

// What decides whether a question's request carries the spoken context.
struct ContextFacts {
    bool duringMeeting = false;  // asked while a meeting listened, whose lines the context holds
    bool typed = false;          // typed by the user (not heard, not relayed)
    bool sample = false;         // answered from the sample data
    bool practice = false;       // a practice question: the guide's, or one of a practice meeting
};
enum class ContextFor { search, answer };
// Whether the request carries the meeting's last spoken lines: only for a question asked
// during a meeting, neither a sample nor a practice question; the search sends them for a
// typed question only, the answer for any. A question asked after the meeting ended
// carries none.
bool carriesContext(ContextFor request, const ContextFacts& facts);

// Drops an entry that the new line replaces, appends the new one, keeps the last three.
QList<ContextLine> pushContext(QList<ContextLine> context, const ContextLine& entry,
                               const std::optional<QString>& mergedKey);

// The chunk numbers an answer request sends: those of the cards that carry one, in card
// order, at most answerPassages.
QList<qint64> answerChunks(const QList<Card>& cards);

// The key of a transcript line: "e" + session number within the meeting + ":" + the
// engine's utterance identifier.
QString lineKey(int epoch, const QString& utterance);

// Milliseconds, halves rounded away from zero.
qint64 roundMs(double seconds);

// The answer text by which the engine says that the material holds no answer.
bool saysNoAnswer(const std::optional<QString>& answer);

// Why an utterance handed over by the cutter is not posted: anything but Take drops it.
enum class Intake { take, noSession, notListening, rehearsing, noEngine };
struct IntakeFacts {
    bool hasSession = false;
    bool listening = false;
    bool rehearsing = false;
    bool engineReady = false;
};
Intake intake(const IntakeFacts& facts);
// Whether a dropped utterance leaves an untranscribed gap in the meeting: speech of a
// listening meeting that had nowhere to go (no session, the engine restarting) while it
// has a record to keep the gap in, recorded or not. Paused and practice drops are no gap.
bool dropLeavesGap(const IntakeFacts& facts, bool hasRecord);

// The user's text for an engine call that got no answer at all.
QString transportText(bool timedOut);

// The wait before the next try at a session renewal that failed `failedRounds` times in
// a row: 2, 5, 10, then 30 s for good.
qint64 renewalBackoffMs(int failedRounds);

// "heard <id> (<hint>[ <voice>]): fired <b> p <x.xx>[ skipped r][ joined m][ end y.yy]"
struct HeardLogFacts {
    QString utterance;
    std::optional<QString> hint;  // "me" / "them" as sent
    std::optional<QString> voice;
    bool fired = false;
    std::optional<double> pLookup;
    std::optional<QString> skipped;
    std::optional<QString> mergedFrom;
    std::optional<double> pEnd;
};
QString heardLogLine(const HeardLogFacts& facts);

// The owner of a notes item as stored before the meeting maps it to a speaker key.
std::optional<QString> ledgerOwner(const std::optional<QString>& owner);

// Whether a remote start shows that meeting audio has not been confirmed yet.
bool callNoteWanted(bool remote, bool screenCapture, const QString& lastCallAudioCheck);

}  // namespace velmo::meeting
