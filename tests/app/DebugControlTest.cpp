// The debug control channel: how a command text splits, which target each row reaches,
// the two log lines of every command, and which notifications are heard.
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include "app/DebugCommand.h"
#include "app/DebugControl.h"
#include "design/TextScale.h"
#include "platform/DistributedNotifications.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Checks debug commands at three levels: DebugCommand's parsing alone, DebugControl running a text
// against recorded targets, and the same control fed over the session bus. Recorder turns each
// target call that matters into a string and LogLines gathers the matching log lines, so a test
// compares whole lists and an extra or misplaced call fails too. Both hand out lambdas that hold
// their own address, so the tests declare them before the control and they outlive it. The text
// size test works on the process's shared UserDefaults instead and removes its key at the end.
struct LogLines {
    QStringList lines;
    int id;
    LogLines() {
        // The observer holds this object's address, so the id has to be kept until the destructor
        // can unregister it.
        id = Log::addObserver([this](const QString& l) {
            // Other log output is ignored, and whatever stands before the first "debug" or "state:
            // " is cut off, so the tests can compare lines exactly without knowing the log's
            // prefix.
            if (l.contains(QLatin1String("debug")) || l.contains(QLatin1String("state: ")))
                lines << l.mid(l.indexOf(QRegularExpression(QStringLiteral("(debug|state: )"))));
        });
    }
    // Without this the log would go on calling a lambda that appends to a destroyed list, as each
    // data row makes its own LogLines.
    ~LogLines() { Log::removeObserver(id); }
};

// Targets that write one line per call.
struct Recorder {
    QStringList calls;
    DebugControl::Targets targets() {
        DebugControl::Targets t;
        // The targets copy this helper by value, since it is a local that ends with targets(); the
        // copies still point at this Recorder, which must stay where it is while they are in use.
        auto rec = [this](QString s) { calls << s; };
        t.togglePause = [rec] { rec("togglePause"); };
        t.stop = [rec] { rec("stop"); };
        t.proposeEnd = [rec] { rec("proposeEnd"); };
        t.start = [rec](MeetingMode m) { rec("start " + rawValue(m)); };
        t.replay = [rec](MeetingMode m, QString p) { rec("replay " + rawValue(m) + " " + p); };
        t.rememberMode = [rec](MeetingMode m) { rec("remember " + rawValue(m)); };
        // Records nothing and only answers. A start that falls back to the remembered mode
        // therefore shows up as "start inperson".
        t.lastMode = [] { return MeetingMode::inPerson; };
        t.ask = [rec](QString q) { rec("ask " + q); };
        t.beginAsking = [rec] { rec("beginAsking"); };
        t.typing = [rec](QString q) { rec("typing " + q); };
        t.selectAllInPanel = [rec] { rec("selectAll"); };
        t.close = [rec] { rec("close"); };
        t.toggleHistory = [rec] { rec("history"); };
        t.toggleChooser = [rec] { rec("chooser"); };
        t.flipPresenting = [rec] { rec("present"); };
        t.rewrite = [rec](QString id) { rec("rewrite " + id); };
        // Joined with "/" rather than the command's own "|", so that a "|" left inside the text
        // can be told from a separator.
        t.slack = [rec](QString c, QString a, QString x) { rec("slack " + c + "/" + a + "/" + x); };
        t.hover = [rec](bool in) { rec(in ? "hover in" : "hover out"); };
        t.hoverPill = [rec](bool in) { rec(in ? "pill in" : "pill out"); };
        t.look = [rec](int i) { rec("look " + QString::number(i)); };
        // Whole doubles print without decimals here: 1260.0 gives "move 1260 206".
        t.move = [rec](double x, double y) { rec(QStringLiteral("move %1 %2").arg(x).arg(y)); };
        t.size = [rec](double x, double y) { rec(QStringLiteral("size %1 %2").arg(x).arg(y)); };
        t.click = [rec](double x, double y) { rec(QStringLiteral("click %1 %2").arg(x).arg(y)); };
        t.focus = [rec](QString m, QString q) { rec("focus " + m + " " + q); };
        t.notice = [rec] { rec("notice"); };
        t.settings = [rec](QString pane) { rec("settings " + pane); };
        t.settingsClose = [rec] { rec("settingsClose"); };
        t.modelState = [rec](QString s) { rec("model " + s); };
        t.refresh = [rec] { rec("refresh"); };
        t.syncCheck = [rec] { rec("syncCheck"); };
        // The "-none-" mark keeps a branch that was not given apart from one given as empty text.
        t.rebuild = [rec](QString r, std::optional<QString> b) { rec("rebuild " + r + " " + b.value_or("-none-")); };
        t.aiKey = [rec](QString n, QString v) { rec("aiKey " + n + " " + v); };
        t.update = [rec](std::optional<QString> v) { rec("update " + v.value_or("-none-")); };
        t.signIn = [rec] { rec("signIn"); };
        t.signInCancel = [rec] { rec("signInCancel"); };
        // A fixed answer, so the second log line of each command is known in advance.
        t.stateLine = [] { return QStringLiteral("state: idle"); };
        return t;
    }
};

}  // namespace

class DebugControlTest : public QObject {
    Q_OBJECT
private slots:
    // Leading spaces are skipped, the first space after the word ends it, and everything behind
    // that space is the argument, untouched. So "typing  hi" gives " hi" with one space left, and
    // "stop " gives an empty argument.
    void split_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("argument");
        QTest::newRow("word") << "stop" << "stop" << "";
        QTest::newRow("word and argument") << "ask 배포 절차 는?" << "ask" << "배포 절차 는?";
        QTest::newRow("leading spaces") << "  stop" << "stop" << "";
        QTest::newRow("trailing space") << "stop " << "stop" << "";
        QTest::newRow("two spaces keep the second") << "typing  hi" << "typing" << " hi";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("case matters") << "Stop" << "Stop" << "";
    }
    void split() {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(QString, argument);
        const DebugCommand c = DebugCommand::parse(text);
        QCOMPARE(c.word, word);
        QCOMPARE(c.argument, argument);
    }

    // The argument is taken piece by piece: pieces that are not finite decimal numbers are
    // dropped, and exactly two numbers must remain. "x 1 y 2" leaves 1 and 2 and acts; "5 wide"
    // leaves one number and does not. Where no pair is expected, the 0.0 columns are only fillers.
    void numberPair_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("acts");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("two") << "1260 206" << true << 1260.0 << 206.0;
        QTest::newRow("decimals and signs") << "-12.5 +3e2" << true << -12.5 << 300.0;
        QTest::newRow("extra spaces") << "  1   2 " << true << 1.0 << 2.0;
        QTest::newRow("words dropped") << "x 1 y 2" << true << 1.0 << 2.0;
        QTest::newRow("one") << "5" << false << 0.0 << 0.0;
        QTest::newRow("one and a word") << "5 wide" << false << 0.0 << 0.0;
        QTest::newRow("three") << "1 2 3" << false << 0.0 << 0.0;
        QTest::newRow("nan is no number") << "nan 5" << false << 0.0 << 0.0;
        QTest::newRow("inf is no number") << "inf 5" << false << 0.0 << 0.0;
        // 1e999 is beyond the range of a double, so it is dropped and 5 stands alone.
        QTest::newRow("overflow is no number") << "1e999 5" << false << 0.0 << 0.0;
        QTest::newRow("nan dropped beside two") << "1 nan 2" << true << 1.0 << 2.0;
        // Were hex accepted, this would be the pair 16 and 5; as it is dropped, only 5 remains.
        QTest::newRow("hex is no decimal") << "0x10 5" << false << 0.0 << 0.0;
    }
    void numberPair() {
        QFETCH(QString, argument);
        QFETCH(bool, acts);
        QFETCH(double, x);
        QFETCH(double, y);
        const auto p = DebugCommand::numberPair(argument);
        QCOMPARE(p.has_value(), acts);
        // A failed QCOMPARE returns from the test, so the pair is read only when it is there.
        if (acts) {
            QCOMPARE(p->first, x);
            QCOMPARE(p->second, y);
        }
    }

    // The trouble text is appended after the state only when there is one, and a failure carries
    // its message in quotes inside parentheses.
    void stateLine() {
        QCOMPARE(DebugCommand::stateLine(MeetingState::idle(), std::nullopt), QStringLiteral("state: idle"));
        QCOMPARE(DebugCommand::stateLine(MeetingState::listening(), QStringLiteral("마이크가 조용해요")),
                 QStringLiteral("state: listening · trouble: 마이크가 조용해요"));
        QCOMPARE(DebugCommand::stateLine(MeetingState::failed(QStringLiteral("엔진이 멈췄어요")), std::nullopt),
                 QStringLiteral("state: failed(\"엔진이 멈췄어요\")"));
    }

    void rows_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("calls");
        // An empty list means that no recorded target may be called; rows() still expects both log
        // lines for such a command.
        const QStringList none;
        QTest::newRow("pause") << "pause" << QStringList{"togglePause"};
        QTest::newRow("stop") << "stop" << QStringList{"stop"};
        QTest::newRow("ending") << "ending" << QStringList{"proposeEnd"};
        QTest::newRow("start remote") << "start remote" << QStringList{"start remote"};
        // "now" names no mode, so the mode comes from lastMode.
        QTest::newRow("start: the remembered mode") << "start now" << QStringList{"start inperson"};
        // The mode is remembered before the replay starts, and only the first space of the
        // argument splits it, so the path keeps its own.
        QTest::newRow("replay with spaces in the path") << "replay remote /tmp/a b.wav"
                                                        << QStringList{"remember remote", "replay remote /tmp/a b.wav"};
        // Unlike start, replay has no fallback to the remembered mode: without one nothing runs.
        QTest::newRow("replay without a mode") << "replay /tmp/a.wav" << none;
        QTest::newRow("ask") << "ask 배포는 어떻게 해요?" << QStringList{"ask 배포는 어떻게 해요?"};
        QTest::newRow("ask without text") << "ask" << none;
        QTest::newRow("asking") << "asking" << QStringList{"beginAsking"};
        // Empty text is passed on, unlike with ask, which needs some; the recorded entry ends in
        // the space before it.
        QTest::newRow("typing empty") << "typing" << QStringList{"typing "};
        QTest::newRow("close") << "close" << QStringList{"close"};
        QTest::newRow("history") << "history" << QStringList{"history"};
        QTest::newRow("chooser") << "chooser" << QStringList{"chooser"};
        QTest::newRow("present") << "present" << QStringList{"present"};
        QTest::newRow("rewrite") << "rewrite m-1" << QStringList{"rewrite m-1"};
        // Only the first two bars separate. The third piece is the rest of the text, including its
        // own bar and the spaces around it.
        QTest::newRow("slack") << "slack #dev|민지|배포 언제 | 해요?" << QStringList{"slack #dev/민지/배포 언제 | 해요?"};
        QTest::newRow("slack with two pieces") << "slack #dev|민지" << none;
        QTest::newRow("hover in") << "hover in" << QStringList{"hover in"};
        // Anything other than "in" counts as leaving.
        QTest::newRow("hover other") << "hover x" << QStringList{"hover out"};
        QTest::newRow("pill in") << "pill in" << QStringList{"pill in"};
        QTest::newRow("look") << "look -1" << QStringList{"look -1"};
        QTest::newRow("look a word") << "look two" << none;
        QTest::newRow("move") << "move 1260 206" << QStringList{"move 1260 206"};
        // The nan is dropped, which leaves one number, so no move is made.
        QTest::newRow("move nan") << "move nan 5" << none;
        QTest::newRow("size one number") << "size 800" << none;
        QTest::newRow("size") << "size 800 600" << QStringList{"size 800 600"};
        QTest::newRow("click") << "click 10 20" << QStringList{"click 10 20"};
        QTest::newRow("focus") << "focus m q" << QStringList{"focus m q"};
        QTest::newRow("focus one word") << "focus m" << none;
        QTest::newRow("notice") << "notice" << QStringList{"notice"};
        QTest::newRow("settings developer") << "settings developer" << QStringList{"settings developer"};
        QTest::newRow("settings ai") << "settings ai" << QStringList{"settings ai"};
        QTest::newRow("settings: no pane") << "settings" << QStringList{"settings account"};
        // Pane names are matched by case, and one that does not match falls back to account just
        // as a missing one does.
        QTest::newRow("settings: unknown pane") << "settings Developer" << QStringList{"settings account"};
        QTest::newRow("settings-close") << "settings-close" << QStringList{"settingsClose"};
        QTest::newRow("model-state") << "model-state space" << QStringList{"model space"};
        QTest::newRow("refresh") << "refresh" << QStringList{"refresh"};
        QTest::newRow("sync-check") << "sync-check" << QStringList{"syncCheck"};
        QTest::newRow("rebuild repo") << "rebuild acme/web" << QStringList{"rebuild acme/web -none-"};
        // The first two words are the repo and the branch; further words are ignored.
        QTest::newRow("rebuild repo branch extra") << "rebuild acme/web dev x" << QStringList{"rebuild acme/web dev"};
        QTest::newRow("rebuild nothing") << "rebuild" << none;
        // Only the name is split off, so the value keeps its inner space: "sk-1 2".
        QTest::newRow("ai-key save") << "ai-key openrouter sk-1 2" << QStringList{"aiKey openrouter sk-1 2"};
        // The dash reaches the target as it is; the control does not turn it into a separate call.
        QTest::newRow("ai-key remove") << "ai-key brivana -" << QStringList{"aiKey brivana -"};
        QTest::newRow("ai-key name alone") << "ai-key openrouter" << none;
        QTest::newRow("ai-key other name") << "ai-key other x" << none;
        QTest::newRow("update version") << "update 2.1.0" << QStringList{"update 2.1.0"};
        QTest::newRow("update none") << "update" << QStringList{"update -none-"};
        QTest::newRow("sign-in") << "sign-in" << QStringList{"signIn"};
        QTest::newRow("sign-in-cancel") << "sign-in-cancel" << QStringList{"signInCancel"};
        // Its whole effect is the state line that each command logs anyway.
        QTest::newRow("state") << "state" << none;
        QTest::newRow("unknown word") << "dance" << none;
        QTest::newRow("case matters") << "STOP" << none;
    }
    void rows() {
        QFETCH(QString, command);
        QFETCH(QStringList, calls);
        Recorder r;
        LogLines log;
        DebugControl control(r.targets());
        // The lists are compared right after this call with no event loop in between, so these
        // commands must reach their targets before run() returns.
        control.run(command);
        QCOMPARE(r.calls, calls);
        // Every command logs its word (never the argument) and the state line.
        QCOMPARE(log.lines, (QStringList{"debug: " + DebugCommand::parse(command).word, "state: idle"}));
    }

    // The text is typed at once, but the selection follows only when the event loop runs. The
    // first comparison shows that it has not happened inside run(); the second spins the loop
    // until it has, while the control is still alive.
    void querySelectsAllLater() {
        Recorder r;
        DebugControl control(r.targets());
        control.run(QStringLiteral("query 배포"));
        QCOMPARE(r.calls, QStringList{"typing 배포"});
        QTRY_COMPARE_WITH_TIMEOUT(r.calls, (QStringList{"typing 배포", "selectAll"}), test::kPatienceMs);
    }

    void textSize_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("next");
        QTest::newRow("up") << "up" << 1.0 << TextScale::larger(1.0);
        QTest::newRow("down") << "down" << 1.0 << TextScale::smaller(1.0);
        // larger(100.0) yields the top step without naming its value; going up from there must
        // give the same step again.
        QTest::newRow("up at the top stays") << "up" << TextScale::larger(100.0) << TextScale::larger(100.0);
        // A word that is neither up nor down returns the scale to 1.0, here from 1.3.
        QTest::newRow("other word resets") << "big" << 1.3 << 1.0;
    }
    // Checks the step as a plain calculation first, then through a command that reads the stored
    // scale and writes the new one back.
    void textSize() {
        QFETCH(QString, argument);
        QFETCH(double, stored);
        QFETCH(double, next);
        QCOMPARE(DebugControl::nextTextScale(argument, stored), next);
        UserDefaults::standard().set(QStringLiteral("textScale"), stored);
        // No targets are set, so the change can only come from the control itself writing the
        // defaults.
        DebugControl control({});
        control.run(QStringLiteral("text-size ") + argument);
        QCOMPARE(UserDefaults::standard().doubleValue(QStringLiteral("textScale")), std::optional<double>(next));
        UserDefaults::standard().remove(QStringLiteral("textScale"));
    }

    void hearsOnlyItsChannel() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus");
        Recorder r;
        LogLines log;
        DistributedNotifications notifications;
        DebugControl control(r.targets());
        // The suffix makes the channel "ai.velmo.debug.t7", apart from the plain name used when
        // there is none.
        control.listen(&notifications, QStringLiteral("t7"));
        // Said once the bus hears the channel for it: a command sent earlier may be lost.
        QVERIFY2(test::waitUntil([&] { return !log.lines.isEmpty(); }),
                 "the bus never confirmed that the channel is heard, and nothing said so");
        QCOMPARE(log.lines, QStringList{"debug control on"});
        QVERIFY(notifications.isHearing());
        QCOMPARE(DebugControl::notificationName(std::nullopt), QStringLiteral("ai.velmo.debug"));
        // The plain name is another channel to this listener, so "pause" must not arrive.
        DistributedNotifications::post(QStringLiteral("ai.velmo.debug"), QStringLiteral("pause"));
        // This post carries a number and the next one nothing; neither is a command text. Both go
        // out ahead of the real commands, so if one were acted on, its trace would stand before
        // stop in the lists compared below.
        DistributedNotifications::post(QStringLiteral("ai.velmo.debug.t7"), 5);
        DistributedNotifications::post(QStringLiteral("ai.velmo.debug.t7"));
        DistributedNotifications::post(QStringLiteral("ai.velmo.debug.t7"), QStringLiteral("stop"));
        DistributedNotifications::post(QStringLiteral("ai.velmo.debug.t7"), QStringLiteral("close"));
        // Only the texts on its own channel are commands; they run in the order sent.
        QVERIFY2(test::waitUntil([&] { return r.calls.size() >= 2; }),
                 qPrintable("the channel's two commands, stop then close, were not both heard; heard: " +
                            r.calls.join(", ")));
        // The wait ends at two or more calls, so the exact comparison is what rules out an extra
        // one.
        QCOMPARE(r.calls, (QStringList{"stop", "close"}));
        // The posts that are not commands must leave no log line either, and each command's two
        // lines stay together.
        QCOMPARE(log.lines, (QStringList{"debug control on", "debug: stop", "state: idle", "debug: close", "state: idle"}));
    }
};

VELMO_TEST_CLASS(DebugControlTest)
#include "DebugControlTest.moc"
