/*
 * Checks the onboarding rules in three layers: the order and numbering of steps, the pure
 * functions that derive visible steps, the resume point and the leftover tasks from facts plus
 * progress, and the saving of progress as JSON. The tables feed plain ints, strings and flags, and
 * each test body builds the facts and progress from them before making one call. Step order and
 * raw number differ, so both are pinned here: the raw numbers are what gets stored, while the
 * order drives the walk. The store test goes last through a real defaults file and reads it back
 * with a second instance.
 */
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "onboarding/OnboardingFlow.h"
#include "onboarding/OnboardingStore.h"
#include "platform/FileWriter.h"
#include "platform/UserDefaults.h"
#include "support/Patience.h"
#include "support/TestMain.h"

using namespace velmo;
using S = OnboardingStep;
using K = OnboardingLeftover::Kind;

namespace {

// Sets only the practice flag and leaves the rest at their defaults, which include a shown account
// step; tests that need it hidden set accountStepShown themselves.
OnboardingFacts factsWith(bool practice) {
    OnboardingFacts f;
    f.practicePossible = practice;
    return f;
}

// Flattens the tasks into one space-separated string, so a comparison covers both content and
// order, and an empty list becomes an empty string. A notify task also prints its names, because
// its identifier alone would not show which ones it carries.
QString ids(const QList<OnboardingLeftover>& list) {
    QStringList out;
    for (const auto& l : list)
        out.append(l.kind == K::notify ? "notify(" + l.names.join(",") + ")" : l.identifier());
    return out.join(' ');
}

QString names(const QList<OnboardingStep>& steps) {
    QStringList out;
    for (S s : steps)
        out.append(OnboardingSteps::name(s));
    return out.join(' ');
}

}  // namespace

class OnboardingFlowTest : public QObject {
    Q_OBJECT
private slots:
    void stepsGoByPositionNotNumber() {
        // account has raw number 6 and done has 5, yet account comes second in the walk. Comparing
        // raw numbers would put it after done.
        QVERIFY(S::account < S::sources);
        QVERIFY(S::welcome < S::account);
        // The set sorts with the same operator<, so steps kept in a std::set, such as the skipped
        // ones, come out in walking order whatever order they were inserted in.
        std::set<S> sorted{S::done, S::sources, S::account, S::welcome};
        QCOMPARE(QList<S>(sorted.begin(), sorted.end()), (QList<S>{S::welcome, S::account, S::sources, S::done}));
        // done has no analytics counterpart, so callers must handle an empty result; reaching it
        // is not a step completed.
        QCOMPARE(OnboardingSteps::analytics(S::done), std::nullopt);
        QCOMPARE(OnboardingSteps::analytics(S::account), std::optional<AStep>(AStep::account));
        // 6 is the highest raw number in use, so 7 must give nothing rather than a cast to an
        // unnamed enum value.
        QCOMPARE(OnboardingSteps::fromRaw(7), std::nullopt);
        QCOMPARE(OnboardingSteps::fromRaw(6), std::optional<S>(S::account));
    }

    void visibleAndPrevious() {
        // Without practice both ask and meeting drop out together, leaving five steps; with it
        // there are seven.
        QCOMPARE(names(OnboardingFlow::visible(factsWith(false))), QString("welcome account sources listen done"));
        QCOMPARE(names(OnboardingFlow::visible(factsWith(true))),
                 QString("welcome account sources listen ask meeting done"));
        QCOMPARE(OnboardingFlow::previous(S::sources, factsWith(false)), std::optional<S>(S::account));
        QCOMPARE(OnboardingFlow::previous(S::welcome, factsWith(true)), std::nullopt);
        // previous walks the visible list, not the full one: from done it gives meeting when
        // practice is possible, but jumps over ask and meeting to listen when it is not.
        QCOMPARE(OnboardingFlow::previous(S::done, factsWith(true)), std::optional<S>(S::meeting));
        QCOMPARE(OnboardingFlow::previous(S::done, factsWith(false)), std::optional<S>(S::listen));
        OnboardingFacts noAccount;
        // With the account step hidden, going back from sources lands on welcome.
        noAccount.accountStepShown = false;
        QCOMPARE(OnboardingFlow::previous(S::sources, noAccount), std::optional<S>(S::welcome));
    }

    void resume_data() {
        // Steps travel through the table as ints and are cast back in the test body, so the enum
        // needs no registration with Qt's meta-type system.
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("practice");
        QTest::addColumn<bool>("accountShown");
        QTest::addColumn<int>("expected");
        // A saved step that is no longer visible moves forward to the next visible one: ask is
        // hidden, meeting after it is hidden too, so the result is done.
        QTest::newRow("ask without practice") << int(S::ask) << false << false << true << int(S::done);
        QTest::newRow("ask with practice") << int(S::ask) << false << true << true << int(S::ask);
        QTest::newRow("meeting finished") << int(S::meeting) << true << true << true << int(S::done);
        // finished wins over the saved step, even when that step is the first one.
        QTest::newRow("welcome finished") << int(S::welcome) << true << false << true << int(S::done);
        QTest::newRow("listen") << int(S::listen) << false << false << true << int(S::listen);
        // The same forward rule at the other end of the walk: hidden account gives sources, not
        // welcome.
        QTest::newRow("hidden account") << int(S::account) << false << false << false << int(S::sources);
    }
    void resume() {
        QFETCH(int, step);
        QFETCH(bool, finished);
        QFETCH(bool, practice);
        QFETCH(bool, accountShown);
        QFETCH(int, expected);
        OnboardingProgress p;
        p.step = S(step);
        p.finished = finished;
        OnboardingFacts f = factsWith(practice);
        f.accountStepShown = accountShown;
        QCOMPARE(int(OnboardingFlow::resume(p, f)), expected);
    }

    void leftovers_data() {
        QTest::addColumn<QString>("facts");  // flags that are true
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("notify");
        // The set of dismissed tasks is optional in the progress, so the table needs a mark for
        // absent that differs from an empty list, which gives a present but empty set.
        QTest::addColumn<QStringList>("dismissed");  // "-" for absent
        QTest::addColumn<bool>("later");
        QTest::addColumn<QString>("expected");
        // The result also fixes the order of tasks: signing in, microphone, source, then call
        // audio.
        QTest::newRow("nothing set up") << "" << "unknown" << QStringList{} << QStringList{"-"} << false
                                        << "signIn mic connectSource callAudio";
        // Of the three wished-for names only notion yields a task here; zeplin and figma yield
        // none.
        QTest::newRow("notion asked, source") << "signedIn micAuthorized micConnected connectedSource" << "granted"
                                              << QStringList{"notion", "zeplin", "figma"} << QStringList{"-"} << false
                                              << "connectNotion";
        // With no source at all, the general connectSource task stands in for the separate
        // connectNotion one.
        QTest::newRow("notion asked, no source") << "signedIn micAuthorized micConnected" << "granted"
                                                 << QStringList{"notion", "zeplin", "figma"} << QStringList{"-"}
                                                 << false << "connectSource";
        // A wish already fulfilled leaves no task.
        QTest::newRow("linear connected") << "signedIn micAuthorized micConnected connectedSource linearConnected"
                                          << "granted" << QStringList{"linear"} << QStringList{"-"} << false << "";
        // The tasks come in a fixed order, Notion, Linear, Drive, whatever order the names are
        // given in; the wishes are held in an unordered set anyway.
        QTest::newRow("all three asked") << "signedIn micAuthorized micConnected connectedSource" << "granted"
                                         << QStringList{"drive", "linear", "notion"} << QStringList{"-"} << false
                                         << "connectNotion connectLinear connectDrive";
        QTest::newRow("notify dismissed, new name") << "signedIn micAuthorized micConnected connectedSource"
                                                    << "granted" << QStringList{"jira", "slack"}
                                                    << QStringList{"notify"} << false << "";
        // A silent call audio state still leaves the callAudio task when the user put it off.
        QTest::newRow("silent though later") << "signedIn micAuthorized micConnected connectedSource" << "silent"
                                             << QStringList{} << QStringList{} << true << "callAudio";
        // Permission without a connected microphone gives connectMic instead of mic, so the two
        // flags must be kept apart.
        QTest::newRow("no real mic") << "signedIn micAuthorized connectedSource" << "granted" << QStringList{}
                                     << QStringList{"signIn"} << false << "connectMic";
        QTest::newRow("no account server: no sign-in task") << "noAccountServer" << "unknown" << QStringList{}
                                                            << QStringList{"-"} << false << "mic connectSource callAudio";
        // Nobody can be told later in this build: a saved wish to hear about Slack is no task.
        QTest::newRow("slack asked") << "noAccountServer micAuthorized micConnected connectedSource" << "granted"
                                     << QStringList{"slack"} << QStringList{"-"} << false << "";
        // Without an account server the user's own key takes the sign-in task's place.
        QTest::newRow("no account server, no key") << "noAccountServer aiKeyMissing" << "unknown" << QStringList{}
                                                   << QStringList{"-"} << false << "aiKey mic connectSource callAudio";
        QTest::newRow("key task dismissed") << "noAccountServer aiKeyMissing micAuthorized micConnected connectedSource"
                                            << "granted" << QStringList{} << QStringList{"aiKey"} << false << "";
        // The microphone is neither authorized nor connected here, yet dismissing mic does not
        // bring up connectMic in its place.
        QTest::newRow("dismissed mic") << "connectedSource" << "granted" << QStringList{}
                                       << QStringList{"mic", "signIn"} << false << "";
    }
    void leftovers() {
        QFETCH(QString, facts);
        QFETCH(QString, call);
        QFETCH(QStringList, notify);
        QFETCH(QStringList, dismissed);
        QFETCH(bool, later);
        QFETCH(QString, expected);
        const QStringList on = facts.split(' ', Qt::SkipEmptyParts);
        OnboardingFacts f;
        f.signedIn = on.contains("signedIn");
        // This flag is inverted: sign-in is offered unless the row says noAccountServer, so most
        // rows need not mention it.
        f.signInOffered = !on.contains("noAccountServer");
        f.aiKeyMissing = on.contains("aiKeyMissing");
        f.micAuthorized = on.contains("micAuthorized");
        f.micConnected = on.contains("micConnected");
        f.connectedSource = on.contains("connectedSource");
        f.notionConnected = on.contains("notionConnected");
        f.linearConnected = on.contains("linearConnected");
        f.gdriveConnected = on.contains("gdriveConnected");
        // The optional is dereferenced unchecked, so a row's call text must be a name that
        // callAudioStateFromRaw knows.
        f.callAudio = *callAudioStateFromRaw(call);
        OnboardingProgress p;
        p.notify = QSet<QString>(notify.begin(), notify.end());
        // Leaves dismissed unset for the "-" mark; assigning an empty set here would lose the
        // difference between absent and empty.
        if (dismissed != QStringList{"-"})
            p.dismissed = QSet<QString>(dismissed.begin(), dismissed.end());
        p.callAudioLater = later;
        QCOMPARE(ids(OnboardingFlow::leftovers(p, f)), expected);
    }

    // The key's task says whether the service refused a stored key; dismissing it hides
    // it either way.
    void theKeyTaskCarriesARefusal() {
        OnboardingFacts f;
        // The key task appears only in place of sign-in, so sign-in has to be off for it to come
        // first in the list.
        f.signInOffered = false;
        f.aiKeyMissing = true;
        f.aiKeyRefused = true;
        const QList<OnboardingLeftover> refused = OnboardingFlow::leftovers({}, f);
        // value(0) returns a default-built task on an empty list, so a missing task fails the
        // comparison instead of running past the end.
        QCOMPARE(refused.value(0), OnboardingLeftover::aiKey(true));
        f.aiKeyRefused = false;
        QCOMPARE(OnboardingFlow::leftovers({}, f).value(0), OnboardingLeftover::aiKey(false));
        OnboardingProgress p;
        // Dismissal is stored by identifier alone, without the refused flag, which is why one
        // entry covers both variants of the task.
        p.dismissed = QSet<QString>{QStringLiteral("aiKey")};
        f.aiKeyRefused = true;
        QVERIFY(!OnboardingFlow::leftovers(p, f).contains(OnboardingLeftover::aiKey(true)));
    }

    void progressJson_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        // Holds the required keys apart from step, so rows built on it vary just the step or an
        // optional key. dismissed and counted are missing on purpose, which makes the minimal row
        // prove they are optional.
        const QString base = R"("finished":false,"skipped":[],"notify":[],"callAudioLater":false)";
        QTest::newRow("minimal") << "{\"step\":6," + base + "}" << true;
        QTest::newRow("step 7") << "{\"step\":7," + base + "}" << false;
        QTest::newRow("step -1") << "{\"step\":-1," + base + "}" << false;
        // The step must be a whole number: 1.5 is refused, not rounded or cut to 1.
        QTest::newRow("step 1.5") << "{\"step\":1.5," + base + "}" << false;
        QTest::newRow("step as text") << "{\"step\":\"1\"," + base + "}" << false;
        QTest::newRow("no callAudioLater") << R"({"step":1,"finished":false,"skipped":[],"notify":[]})" << false;
        QTest::newRow("true as finished 1") << R"({"step":1,"finished":1,"skipped":[],"notify":[],"callAudioLater":false})"
                                            << false;
        QTest::newRow("true as step") << "{\"step\":true," + base + "}" << false;
        QTest::newRow("skipped step 9") << R"({"step":1,"finished":false,"skipped":[9],"notify":[],"callAudioLater":false})"
                                        << false;
        QTest::newRow("notify number") << R"({"step":1,"finished":false,"skipped":[],"notify":[1],"callAudioLater":false})"
                                       << false;
        // Unknown keys are ignored, so progress holding additional keys can still be read.
        QTest::newRow("extra keys") << "{\"step\":2,\"color\":\"red\"," + base + "}" << true;
        // An optional key may be absent, but when present it must have the right type; one bad
        // value makes the whole progress unreadable.
        QTest::newRow("counted as text") << "{\"step\":2,\"counted\":\"yes\"," + base + "}" << false;
        // null counts as absent for dismissed, unlike a value of the wrong type.
        QTest::newRow("dismissed null") << "{\"step\":2,\"dismissed\":null," + base + "}" << true;
    }
    void progressJson() {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        // Text that does not parse becomes an empty object, which is unreadable as well. Keep the
        // rows valid JSON, or a row expecting false would pass for the wrong reason.
        const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
        QCOMPARE(OnboardingProgress::fromJson(o).has_value(), readable);
    }

    void progressRoundTripsAndOmitsAbsentKeys() {
        OnboardingProgress p;
        QJsonObject o = p.toJson();
        // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared
        // byte for byte. Unset dismissed and counted are left out, not written as null.
        QCOMPARE(QJsonDocument(o).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"callAudioLater":false,"finished":false,"notify":[],"skipped":[],"step":0})"));
        p.step = S::account;
        p.skipped = {S::sources, S::ask};
        p.notify = {"figma", "notion"};
        p.dismissed = QSet<QString>{"notify"};
        p.counted = true;
        o = p.toJson();
        QVERIFY(o.contains("dismissed"));
        QCOMPARE(o.value("step").toInt(), 6);
        QCOMPARE(OnboardingProgress::fromJson(o), std::optional<OnboardingProgress>(p));
        // Starting from defaults, both optionals must come back unset, not as an empty set or
        // false.
        auto loaded = OnboardingProgress::fromJson(OnboardingProgress().toJson());
        QVERIFY(loaded && !loaded->dismissed && !loaded->counted);
    }

    void storeReadsTheObjectOrItsText() {
        // Declared first so that it is destroyed last, after the defaults that use a file inside
        // it.
        QTemporaryDir dir;
        UserDefaults d(dir.filePath("defaults.json"));
        OnboardingStore store(d);
        QCOMPARE(store.load(), std::nullopt);
        // Valid JSON in a string, but the required keys beyond step are missing, so loading gives
        // nothing rather than a partly filled progress.
        d.set(OnboardingStore::key, QStringLiteral("{\"step\":1}"));
        QCOMPARE(store.load(), std::nullopt);
        // A value that is neither an object nor text also loads as nothing.
        d.set(OnboardingStore::key, 5);
        QCOMPARE(store.load(), std::nullopt);
        d.set(OnboardingStore::key,
              QStringLiteral(R"({"step":2,"finished":true,"skipped":[],"notify":[],"callAudioLater":false})"));
        QVERIFY(store.load() && store.load()->finished);
        OnboardingProgress p;
        p.step = S::listen;
        store.save(p);
        // Text is accepted when reading, but saving writes a real object.
        QVERIFY(d.value(OnboardingStore::key).isObject());
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));  // settings reach the disk off the main thread
        // A second instance on the same path has to read the file, so this compares what reached
        // the disk, not what the first instance holds in memory. It must come after the flush.
        UserDefaults again(dir.filePath("defaults.json"));
        QCOMPARE(OnboardingStore(again).load(), std::optional<OnboardingProgress>(p));
    }
};

VELMO_TEST_CLASS(OnboardingFlowTest)
#include "OnboardingFlowTest.moc"
