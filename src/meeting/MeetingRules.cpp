/*
 * Turns snapshots of meeting facts into problem texts, yes-or-no decisions, keys and log lines,
 * keeping no state between calls. The short problem text comes from say, and sayInFull appends
 * fullDetail to it, so the pill and the page share their wording. An utterance is first judged by
 * intake; dropLeavesGap reads the same facts to tell whether a drop lost speech of a meeting that
 * was listening. The context helpers decide which spoken lines and passages a request may carry.
 */
#include "meeting/MeetingRules.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "account/SignInText.h"
#include "engine/replies/Card.h"
#include "platform/HttpFailure.h"

namespace velmo::meeting {

namespace {

// The kinds whose detail is English the short text leaves out.
bool hasEnglishDetail(const QString& kind) {
    // These kinds gate fullDetail: a kind not listed here never gets its detail appended.
    return kind == QLatin1String("certificate") || kind == QLatin1String("proxy_certificate") ||
           kind == QLatin1String("unreadable");
}

}  // namespace

QString say(const QString& kind, const AccountFacts& account, const QString& host, const QString& detail) {
    if (kind == QLatin1String("key")) {
        // Without an account server the AI is reached with the user's own key.
        if (!account.offered && !account.signedIn) {
            // A key sent nowhere is neither missing nor refused: the address is the trouble.
            if (account.keyState == QLatin1String("address"))
                return SignInText::keyAddress;
            // A keyring that does not answer is no missing key: nothing tells to store it.
            if (account.keyState == QLatin1String("keyring"))
                return SignInText::keyKeyring;
            return account.keyState == QLatin1String("refused") ? SignInText::keyRefused : SignInText::keyMissing;
        }
        // From here on an account server is offered or a session exists, so a user who is not
        // signed in is sent to the sign-in page instead of being asked for a key.
        if (!account.signedIn)
            return QStringLiteral("설정 → 계정에서 로그인해 주세요");
        if (account.status == QLatin1String("waiting"))
            return QStringLiteral("승인을 기다리고 있어요");
        // Every status other than "waiting" ends here, the empty one of an unknown account
        // included.
        return QStringLiteral("Velmo AI를 쓸 수 없는 계정이에요");
    }
    if (kind == QLatin1String("credit")) {
        // The user's own key has credit, not a monthly allowance.
        if (!account.offered && !account.signedIn)
            return SignInText::keyCredit;
        return QStringLiteral("이번 달 AI 사용량을 다 썼어요");
    }
    if (kind == QLatin1String("network"))
        return QStringLiteral("인터넷 연결이 끊겼어요");
    // The network works, but a certificate, a proxy on the way or the service's address
    // stopped the request, or the service answered, but not with its answer (its own status,
    // a page in its place such as a network's sign-in page, what cannot be read): named for
    // who failed, in the words every road uses.
    if (const QString text = HttpFailure::partyText(kind, QStringLiteral("AI 서비스"), host, detail); !text.isEmpty())
        return text;
    // Reached only when partyText gave an empty text, so its wording wins over the kinds below.
    if (kind == QLatin1String("busy"))
        return QStringLiteral("서비스가 붐벼서 기다리는 중이에요");
    if (kind == QLatin1String("engine"))
        return QStringLiteral("검색 엔진에 연결하지 못했어요");
    if (kind == QLatin1String("model"))
        return QStringLiteral("검색 모델을 받고 있어요");
    // The fallback for a kind that nothing above matched, so the user never gets an empty text.
    return QStringLiteral("외부 서비스가 응답하지 않아요");
}

QString pillHost(const QString& kind, const QString& host) {
    constexpr qsizetype longest = 24;
    if (kind.startsWith(QLatin1String("proxy_")) || host.size() <= longest)
        return host;
    // 8 + 1 + 15 gives exactly the 24 characters allowed: a host of 30 loses the 7 in its middle.
    return host.left(8) + QStringLiteral("…") + host.right(15);
}

std::optional<QString> shownTrouble(const std::optional<QString>& problem, const std::optional<QString>& notSaved,
                                    const std::optional<QString>& audioLost) {
    if (notSaved)
        return notSaved;
    return problem ? problem : audioLost;
}

QString fullDetail(const QString& kind, const QString& detail) {
    // The kind is checked as well as the detail: a "service" failure carries its status as detail,
    // which say has already handed to partyText, so nothing is added for it.
    if (detail.isEmpty() || !hasEnglishDetail(kind))
        return {};
    return QStringLiteral(": ") + detail;
}

QString sayInFull(const QString& kind, const AccountFacts& account, const QString& host, const QString& detail) {
    return say(kind, account, host, detail) + fullDetail(kind, detail);
}

bool showsAtOnce(const QString& kind) {
    return kind == QLatin1String("key") || kind == QLatin1String("credit") || kind == QLatin1String("model");
}

int parseHoldMs(const QStringList& arguments) {
    // The flag must be an argument of its own: "--hold-ms=500" is not found and gives 0.
    const qsizetype at = arguments.indexOf(QStringLiteral("--hold-ms"));
    if (at < 0 || at + 1 >= arguments.size())
        return 0;
    QString text = arguments.at(at + 1);
    // One plus sign is removed by hand and a second refused, because toInt accepts a sign itself:
    // "+500" gives 500, while "++500" gives 0 instead of slipping through.
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text.isEmpty() || text.startsWith(QLatin1Char('+')))
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // A number too large for int clears ok and so gives 0; a negative one is returned as it is.
    return ok ? value : 0;
}

bool carriesContext(ContextFor request, const ContextFacts& facts) {
    if (!facts.duringMeeting || facts.sample || facts.practice)
        return false;
    return request == ContextFor::answer || facts.typed;
}

QList<ContextLine> pushContext(QList<ContextLine> context, const ContextLine& entry,
                               const std::optional<QString>& mergedKey) {
    // The replaced entry goes before the trim, so a merge costs no other line: with a, b, c kept,
    // d merged from b leaves a, c, d, while an unmerged d leaves b, c, d. The merged line moves to
    // the end and does not take the old position.
    if (mergedKey)
        context.removeIf([&](const ContextLine& c) { return c.id == *mergedKey; });
    context.append(entry);
    while (context.size() > contextLines)
        context.removeFirst();
    return context;
}

QList<qint64> answerChunks(const QList<Card>& cards) {
    QList<qint64> chunks;
    // A card without a chunk uses up none of the places, so a later card can still fill them.
    for (const Card& c : cards)
        if (c.chunk && chunks.size() < answerPassages)
            chunks.append(*c.chunk);
    return chunks;
}

QString lineKey(int epoch, const QString& utterance) {
    // The utterance is inserted last, so a "%1" inside it would stay as text. Epoch 2 and
    // utterance "u7" give "e2:u7"; the epoch keeps equal identifiers of two sessions apart.
    return QStringLiteral("e%1:%2").arg(epoch).arg(utterance);
}

// For example 0.0625 s is 62.5 ms and becomes 63, and -0.0625 s becomes -63.
qint64 roundMs(double seconds) { return static_cast<qint64>(std::llround(seconds * 1000.0)); }

bool saysNoAnswer(const std::optional<QString>& answer) {
    // Only the beginning is compared, so the engine may add more after it; an absent answer gives
    // false.
    return answer && answer->startsWith(QStringLiteral("찾은 자료에는 답이 없어요"));
}

// The order of the tests decides which reason is reported when several hold: without a session the
// result is noSession, even during a rehearsal.
Intake intake(const IntakeFacts& facts) {
    if (!facts.hasSession)
        return Intake::noSession;
    if (!facts.listening)
        return Intake::notListening;
    if (facts.rehearsing)
        return Intake::rehearsing;
    if (!facts.engineReady)
        return Intake::noEngine;
    return Intake::take;
}

bool dropLeavesGap(const IntakeFacts& facts, bool hasRecord) {
    // Paused and practice speech is ruled out first, since intake may name a missing session for
    // it too. What remains is a gap only if the session or the engine was missing; facts that
    // intake would take give false.
    if (!hasRecord || !facts.listening || facts.rehearsing)
        return false;
    return !facts.hasSession || !facts.engineReady;
}

QString transportText(bool timedOut) {
    return timedOut ? QStringLiteral("검색 엔진이 응답하지 않아요") : say(QStringLiteral("engine"));
}

qint64 renewalBackoffMs(int failedRounds) {
    static constexpr qint64 steps[] = {2'000, 5'000, 10'000, 30'000};
    // Keeps the index below from going negative when no round has failed yet.
    if (failedRounds < 1)
        return steps[0];
    // Three failed rounds read index 2, 10 s; seven are held at the last index, 3, and give 30 s.
    return steps[std::min<qsizetype>(failedRounds - 1, std::size(steps) - 1)];
}

QString heardLogLine(const HeardLogFacts& f) {
    // An absent hint is written as "-", so the parentheses are never empty.
    QString line = QStringLiteral("heard ") + f.utterance + QStringLiteral(" (") + f.hint.value_or(QStringLiteral("-"));
    if (f.voice)
        line += QLatin1Char(' ') + *f.voice;
    line += QStringLiteral("): fired ") + (f.fired ? QStringLiteral("true") : QStringLiteral("false"));
    // An absent value is written as -1.00, so this field stands in each line; the fields after it
    // appear only when they are set.
    line += QStringLiteral(" p ") + QString::asprintf("%.2f", f.pLookup.value_or(-1.0));
    if (f.skipped)
        line += QStringLiteral(" skipped ") + *f.skipped;
    if (f.mergedFrom)
        line += QStringLiteral(" joined ") + *f.mergedFrom;
    if (f.pEnd)
        line += QStringLiteral(" end ") + QString::asprintf("%.2f", *f.pEnd);
    return line;
}

std::optional<QString> ledgerOwner(const std::optional<QString>& owner) {
    // An absent owner stays absent, the two fixed words become "me" and "them", and any other
    // owner passes through unchanged.
    if (!owner)
        return std::nullopt;
    if (*owner == QStringLiteral("나"))
        return QStringLiteral("me");
    if (*owner == QStringLiteral("상대"))
        return QStringLiteral("them");
    return owner;
}

bool callNoteWanted(bool remote, bool screenCapture, const QString& lastCallAudioCheck) {
    if (!remote || screenCapture)
        return false;
    // Only the first word counts, and empty parts are skipped so that leading spaces do not hide
    // it: "granted 2" needs no note, while an empty result does.
    const QString first = lastCallAudioCheck.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return first != QLatin1String("granted");
}

}  // namespace velmo::meeting
