/*
 * Decodes short hand-written JSON replies into the engine's value types and checks which members
 * must be present, which may be missing, and how names are turned from the wire's spelling into
 * field names. Most replies go through the decode helper, so EngineDecoder's parsing and each
 * type's fromJson are exercised together; a missing required member has to surface as
 * json::JsonError, while a missing optional one leaves an empty std::optional. The later tests
 * build EngineError values directly and look at the text shown to the user and at the error kind
 * read from the body. The tests share no state, so they can run in any order.
 */
#include <QTest>

#include "engine/replies/Answer.h"
#include "engine/replies/AskResponse.h"
#include "engine/replies/EngineConfig.h"
#include "engine/link/EngineDecoder.h"
#include "engine/link/EngineError.h"
#include "engine/replies/EngineVoice.h"
#include "engine/replies/Found.h"
#include "engine/replies/GDriveDrive.h"
#include "engine/replies/GitHubRepos.h"
#include "engine/replies/Heard.h"
#include "engine/index/IndexCheck.h"
#include "engine/replies/IndexState.h"
#include "engine/replies/Ledger.h"
#include "engine/replies/LinearTeam.h"
#include "platform/Json.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// T needs a static fromJson that takes what parseReply returns. An exception from either step
// passes through untouched, which the QVERIFY_THROWS_EXCEPTION checks depend on. The text ends at
// its first NUL, because QByteArray measures a plain C string.
template <typename T>
T decode(const char* text) {
    return T::fromJson(EngineDecoder::parseReply(QByteArray(text)));
}

}  // namespace

class EngineRepliesTest : public QObject {
    Q_OBJECT
private slots:
    void keyNames_data() {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("field");
        QTest::newRow("session_id") << "session_id" << "sessionId";
        QTest::newRow("error_kind") << "error_kind" << "errorKind";
        QTest::newRow("no underscore") << "connected" << "connected";
        // A name without an underscore is passed through whole. Lower-casing it as a single piece
        // would give "linestart" and lose the field.
        QTest::newRow("case kept without underscore") << "lineStart" << "lineStart";
        QTest::newRow("needs_sso") << "needs_sso" << "needsSso";
        // Each piece is lower-cased before it is joined, and pieces after the first get a capital:
        // GITHUB and URL become github and Url.
        QTest::newRow("pieces re-cased") << "GITHUB_URL" << "githubUrl";
        QTest::newRow("empty pieces dropped") << "p__lookup" << "pLookup";
        // Underscores at the ends are set aside before splitting and put back afterwards, so one
        // leading and two trailing ones surround privateKey.
        QTest::newRow("leading and trailing kept") << "_private_key__" << "_privateKey__";
        QTest::newRow("only underscores") << "__" << "__";
        QTest::newRow("single leading underscore") << "_id" << "_id";
    }
    void keyNames() {
        QFETCH(QString, wire);
        QFETCH(QString, field);
        QCOMPARE(EngineDecoder::keyName(wire), field);
    }

    void askNeedsLowConfidenceButFoundDoesNot() {
        // Both types accept the same cards and shown members, but only AskResponse insists on
        // low_confidence. The identical text therefore throws here and decodes as Found on the
        // next line.
        QVERIFY_THROWS_EXCEPTION(json::JsonError, decode<AskResponse>(R"({"cards":[],"shown":true})"));
        const Found f = decode<Found>(R"({"cards":[],"shown":true})");
        // An empty optional keeps "not said" apart from an explicit false.
        QCOMPARE(f.lowConfidence, std::optional<bool>());
        const AskResponse a = decode<AskResponse>(R"({"cards":[],"shown":false,"low_confidence":true})");
        QCOMPARE(a.bestP, std::optional<double>());
        QVERIFY(a.lowConfidence);
    }

    void emptyAnswerDecodes() {
        const Answer a = decode<Answer>("{}");
        // An empty object is a valid Answer, so a caller has to test each member before reading
        // it.
        QVERIFY(!a.answer && !a.cited && !a.dropped && !a.error);
        const Answer b = decode<Answer>(R"({"answer":"[1] 여기","cited":[1,2]})");
        QCOMPARE(b.cited, std::optional<QList<qint64>>(QList<qint64>{1, 2}));
    }

    void heardWithEveryField() {
        const Heard h = decode<Heard>(R"({"utterance_id":"u1","text":"끝낼까요","fired":false,"p_lookup":0.12,
            "p_end":0.8,"ending":true,"skipped":null,"merged_from":"u0","voice":"S1","person":"p1",
            "words":[{"text":"끝낼까요","start":0.1,"end":0.9}],"error_kind":"busy"})");
        QCOMPARE(h.mergedFrom, std::optional<QString>("u0"));
        QCOMPARE(h.pEnd, std::optional<double>(0.8));
        QCOMPARE(h.ending, std::optional<bool>(true));
        // An explicit null for an optional member reads the same as leaving the member out.
        QCOMPARE(h.skipped, std::optional<QString>());
        QCOMPARE(h.words->at(0), (HeardWord{"끝낼까요", 0.1, 0.9}));
        // The text alone is not enough for a Heard: without its required members the decode throws
        // instead of filling in blanks.
        QVERIFY_THROWS_EXCEPTION(json::JsonError, decode<Heard>(R"({"text":"x"})"));
    }

    void voicesAndLedger() {
        // The object is already parsed here, so engineKeys takes the place of the parseReply step
        // that decode uses.
        const EngineVoice v = EngineVoice::fromJson(
            EngineDecoder::engineKeys(json::parseObject(R"({"voice":"S1","channel":"mic","vector":[0.5,1],"seconds":3.5,"near":"p2"})")));
        // The integer 1 is accepted among the fractions. Both 0.5 and 1 are exact as float, so the
        // lists can be compared with plain equality.
        QCOMPARE(v.vector, (QList<float>{0.5f, 1.0f}));
        QCOMPARE(v.near, std::optional<QString>("p2"));
        QCOMPARE(v.person, std::optional<QString>());
        const Ledger l = decode<Ledger>(
            R"({"items":[{"kind":"commitment","text":"정리","utterance_ids":["u1"],"owner":"나"}],"error":"unreadable"})");
        // The size is checked first because a failed QCOMPARE leaves the function, which keeps the
        // index 0 below from reading an empty list.
        QCOMPARE(l.items.size(), 1);
        QCOMPARE(l.items[0].utteranceIds, QStringList{"u1"});
        QCOMPARE(l.items[0].owner, std::optional<QString>("나"));
        QCOMPARE(l.summary, std::optional<QStringList>());
        // An error beside the items does not fail the decode; the items that came with it stay
        // readable.
        QCOMPARE(l.error, std::optional<QString>("unreadable"));
        // One item without utterance_ids rejects the whole ledger; it is not skipped.
        QVERIFY_THROWS_EXCEPTION(json::JsonError, decode<Ledger>(R"({"items":[{"kind":"decision","text":"x"}]})"));
    }

    void minimalIndexState() {
        const IndexState s = decode<IndexState>(R"({"chunks":0,"refresh":{"state":"idle"}})");
        QCOMPARE(s.chunks, 0);
        QCOMPARE(s.refresh.state, QStringLiteral("idle"));
        // Apart from chunks and the refresh state, everything may be absent, at both levels of the
        // object.
        QVERIFY(!s.commit && !s.builtAt && !s.files && !s.connected && !s.cleared && !s.sample && !s.notion && !s.linear &&
                !s.gdrive && !s.refresh.step && !s.refresh.progress && !s.refresh.warnings);
        QVERIFY_THROWS_EXCEPTION(json::JsonError, decode<IndexState>(R"({"chunks":5})"));
        // For a required member null is as bad as missing, unlike the null that Heard accepts for
        // its optional skipped.
        QVERIFY_THROWS_EXCEPTION(json::JsonError, decode<IndexState>(R"({"chunks":5,"refresh":{"state":null}})"));
    }

    void fullIndexState() {
        const IndexState s = decode<IndexState>(R"({"chunks":1200,"commit":"abc","built_at":"2026-01-05",
            "refresh":{"state":"running","step":"embed","progress":{"done":3,"total":10},"embedded":40,
                       "error_kind":"network","warnings":["github-lost","notion"],"partial":true},
            "files":10,"github_items":4,"bytes":99,"repo":"o/r","branch":"main","symbols_missing":2,"github_login":"me",
            "connected":true,"cleared":false,"github_lost":true,"model_ready":true,
            "sample":{"ready":true,"questions":[{"text":"배포는?","use":"ask"},{"text":"x"}]},
            "notion":{"connected":true,"workspace":"W","refused":false,"pages":3,"fetched_at":"2026-01-05T09:00:00Z"},
            "linear":{"connected":false,"error_kind":"key","lost_since":"2026-01-01T00:00:00.5Z","teams":2,"issues":0},
            "gdrive":{"connected":true,"account":"a@b.c","files":0,"drives":1,"initial_done":true}})");
        QCOMPARE(s.refresh.progress, std::optional<IndexState::Refresh::Progress>({3, 10}));
        QCOMPARE(s.refresh.warnings, std::optional<QStringList>(QStringList{"github-lost", "notion"}));
        QCOMPARE(s.githubItems, std::optional<qint64>(4));
        QCOMPARE(s.symbolsMissing, std::optional<qint64>(2));
        QCOMPARE(s.sample->questions.size(), 2);
        QCOMPARE(s.sample->questions[0].use, std::optional<QString>("ask"));
        QCOMPARE(s.notion->fetchedAt, std::optional<QString>("2026-01-05T09:00:00Z"));
        // Times stay as the text that was sent, so the fraction of a second survives decoding
        // unchanged.
        QCOMPARE(s.linear->lostSince, std::optional<QString>("2026-01-01T00:00:00.5Z"));
        QCOMPARE(s.gdrive->initialDone, std::optional<bool>(true));
    }

    void listingsAndChecks() {
        // The two lists given are empty and that is fine; the throw comes from needs_approval
        // being absent. An empty list and no list are different things here.
        QVERIFY_THROWS_EXCEPTION(json::JsonError, decode<GitHubRepos>(R"({"repos":[],"needs_sso":[]})"));
        const GitHubRepos r = decode<GitHubRepos>(
            R"({"repos":[{"full_name":"o/r","private":true,"default_branch":"main","pushed_at":"2026-01-02T03:04:05Z"}],
                "needs_approval":[],"needs_sso":["corp"]})");
        QCOMPARE(r.repos.size(), 1);
        // The wire's "private" is a C++ keyword, so the field has to carry another name.
        QVERIFY(r.repos[0].isPrivate);
        QCOMPARE(r.needsSso, QStringList{"corp"});
        GitHubRepo other = r.repos[0];
        // Only pushedAt differs between the copy and the original, which shows that equality takes
        // it into account.
        other.pushedAt.reset();
        QVERIFY(!(other == r.repos[0]));

        const IndexCheck c = decode<IndexCheck>(R"({"changed":true})");
        // Only changed is given; the parts for the single sources may all be left out.
        QVERIFY(c.changed && !c.code && !c.github && !c.notion && !c.linear && !c.gdrive);

        const GDriveDrive a{"d1", "팀 드라이브", 3};
        const GDriveDrive b{"d1", "팀 드라이브", 4};
        // Equality covers every difference, not just identity: the same id and name with 3 against
        // 4 are unequal.
        QVERIFY(!(a == b));
        QCOMPARE(a.id, b.id);
        // The teams come as a bare array, so they are read with listFromJson rather than through
        // decode, which is used for objects.
        QCOMPARE(LinearTeam::listFromJson(json::parseArray(R"([{"id":"t","name":"Eng","issues":7}])")),
                 (QList<LinearTeam>{{"t", "Eng", 7}}));
    }

    void engineConfig() {
        const EngineConfig c = decode<EngineConfig>(R"({"models":{"stt":"w","answer":"a","ostrel":"o"},
            "model_defaults":{"stt":"w","answer":"a"},"thresholds":{"gate":0.4,"show":0.6},
            "threshold_defaults":{"gate":0.5,"show":0.7},
            "keys":[{"name":"openrouter","path":"/k","state":"missing","in_app":true}],"log_text":true})");
        QCOMPARE(c.models.ostrel, std::optional<QString>("o"));
        // The same member is optional in models and in model_defaults, and each is read on its
        // own: a value in one does not fill the other.
        QCOMPARE(c.modelDefaults.ostrel, std::optional<QString>());
        QCOMPARE(c.thresholdDefaults.show, 0.7);
        QCOMPARE(c.keys[0].inApp, std::optional<bool>(true));
        QVERIFY(c.logText);
    }

    // The description cuts the body after 120 characters as the user sees them.
    void errorDescriptionCountsWhatTheUserSees_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        const QString syllables = QString(300, QChar(0xD55C));  // "한" x 300
        // Each syllable is one QChar, so left(120) is the expected cut.
        QTest::newRow("300 Korean syllables") << syllables << syllables.left(120);
        QTest::newRow("120 exactly") << QString(120, 'a') << QString(120, 'a');
        // "한" spelt as three jamo counts once.
        const QString jamo = QString::fromUtf16(u"\u1112\u1161\u11AB");
        // Each syllable takes three UTF-16 units: 130 of them are 390 units, and 120 syllables
        // keep 360. Cutting at 120 units would show only 40.
        QTest::newRow("jamo syllables") << jamo.repeated(130) << jamo.repeated(120);
        const QString family = QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // Three emoji of two units each and two joiners make eight units that are seen as one
        // picture. Of 121 pictures exactly the last is dropped, and none is split.
        QTest::newRow("emoji sequences") << family.repeated(121) << family.repeated(120);
        QTest::newRow("empty") << "" << "";
    }
    void errorDescriptionCountsWhatTheUserSees() {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        const EngineError e = EngineError::http(500, body);
        // The sentence with the status comes before the body and does not use up any of the 120
        // characters. With an empty body it stands alone, its closing space included.
        QCOMPARE(e.errorDescription(), QStringLiteral("검색 엔진이 오류를 돌려줬어요 (500). ") + shown);
    }

    void errorKind_data() {
        QTest::addColumn<QString>("body");
        // QFETCH needs the very type named here, so the rows wrap each kind in
        // std::optional<QString> themselves.
        QTest::addColumn<std::optional<QString>>("kind");
        QTest::newRow("busy") << R"({"error_kind":"busy","detail":"x"})" << std::optional<QString>("busy");
        // A kind that is not a string is treated as no kind; the number is not turned into "3".
        QTest::newRow("number") << R"({"error_kind":3})" << std::optional<QString>();
        QTest::newRow("null") << R"({"error_kind":null})" << std::optional<QString>();
        QTest::newRow("plain text") << "busy" << std::optional<QString>();
        // The body must be a JSON object. An array holding the right word, or the bare word above,
        // gives no kind and raises no error.
        QTest::newRow("array") << R"(["busy"])" << std::optional<QString>();
        // The kind is not held to a fixed set, so a caller must be ready for words it does not
        // know.
        QTest::newRow("other words pass") << R"({"error_kind":"quota"})" << std::optional<QString>("quota");
    }
    void errorKind() {
        QFETCH(QString, body);
        QFETCH(std::optional<QString>, kind);
        QCOMPARE(EngineError::http(400, body).kind(), kind);
    }

    void notRunning() {
        const EngineError e = EngineError::notRunning();
        QCOMPARE(e.errorDescription(), QStringLiteral("검색 엔진이 아직 준비되지 않았어요."));
        QCOMPARE(e.kind(), std::optional<QString>());
        // This error has no reply behind it, so it has neither a status nor a kind, and callers
        // can tell it from a refusal by isHttp.
        QVERIFY(!e.isHttp());
    }
};

// The Q_OBJECT class lives in this source file, so its moc output has to be included below the
// class definition.
VELMO_TEST_CLASS(EngineRepliesTest)
#include "EngineRepliesTest.moc"
