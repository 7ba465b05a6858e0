// ctest-labels: dbus, serial
// The built application on an X server of the test's own with openbox and no compositor
// (1366 × 768 and 1280 × 720), its engine the stand-in program announcing a loopback fake
// that answers every question: a question asked on the guide's ask step, answered on the
// island's card, goes with the practice on every road out of it (on past the meeting step
// to the done step, back through the meeting step, the guide closed on the ask step): the
// island comes back to its pill.
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include "support/EngineConfigJson.h"
#include "support/FakeHttpServer.h"
#include "support/LaunchHome.h"
#include "support/MeetingFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class PracticeLeftX11Test : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    const QString question = QStringLiteral("결제가 실패하면 몇 번 다시 시도해요?");
    const QString putAway = QStringLiteral("the practice's answer put away as the practice was left");
    const QString practiceShown = QStringLiteral("onboarding: a practice step shown");
    std::unique_ptr<test::PrivateDisplay> display;
    std::unique_ptr<test::LaunchHome> launch;

    QString log() const { return launch->log(); }
    QString run(const QString& program, const QStringList& args) const { return display->run(program, args); }
    void send(const QString& command) { launch->send("practice", command); }
    QStringList windows(const QString& title) {
        return run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).split('\n', Qt::SkipEmptyParts);
    }
    // The island's window and the main window share the title: the island stays out of the
    // task bar.
    QString island() {
        for (const QString& id : windows(QStringLiteral("Velmo")))
            if (run("xprop", {"-id", id, "_NET_WM_STATE"}).contains("_NET_WM_STATE_SKIP_TASKBAR"))
                return id;
        return {};
    }
    QString guide() {
        const QStringList found = windows(QStringLiteral("Velmo 시작하기"));
        return found.size() == 1 ? found.first() : QString();
    }
    static QString text(const QRect& r) {
        return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    // Waits until the island's frame answers `wanted`; the last frame seen.
    QRect islandUntil(const std::function<bool(const QRect&)>& wanted) {
        QRect seen;
        test::waitUntil(
            [&] {
                const QString id = island();
                seen = id.isEmpty() ? QRect() : display->frame(id);
                return !seen.isNull() && wanted(seen);
            },
            30000);
        return seen;
    }

private slots:
    void init() {
        for (const char* tool : {"xdotool", "xwininfo", "xprop"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
    }
    void cleanup() {
        launch.reset();
        display.reset();
    }

    void answerGoesWithThePractice_data() {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1366 × 768") << QSize(1366, 768);
        QTest::newRow("1280 × 720") << QSize(1280, 720);
    }
    void answerGoesWithThePractice() {
        QFETCH(QSize, screen);
        display = std::make_unique<test::PrivateDisplay>(screen);
        if (!test::PrivateDisplay::installed())
            QSKIP("no Xvfb with openbox");
        QVERIFY2(display->ready(), qPrintable(display->why()));

        // The engine: the sample data ready (the practice steps are shown without a
        // source), every question answered with a card.
        test::FakeHttpServer engine;
        engine.on("GET", "/config", test::FakeHttpServer::Reply{200, test::engineConfig("ok")});
        engine.on("GET", "/index",
                  test::FakeHttpServer::Reply{200, R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,)"
                                                   R"("questions":[{"text":"결제가 실패하면 몇 번 다시 시도해요?","use":"ask"}]}})"});
        engine.on("POST", "/ask", test::reply({{"cards", QJsonArray{test::card("retry", 4)}}, {"shown", true},
                                               {"low_confidence", false}, {"best_p", 0.8}}));
        engine.on("POST", "/answer", test::reply({{"answer", "세 번까지 다시 시도해요 [1]"}, {"cited", QJsonArray{4}}}));

        QProcessEnvironment env = launch->environment(display->name());
        env.insert("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        env.insert("VELMO_STUB_PORT", QString::number(engine.port()));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {"--debug-control", "--debug-channel", "practice"});
        QVERIFY(app.waitForStarted(5000));
        auto quit = qScopeGuard([&] {
            test::AppLaunch::ends(app);
        });
        QVERIFY2(launch->waitForLog("launch finished"), qPrintable(log()));
        QVERIFY(launch->waitForLog("debug control on"));
        QVERIFY2(launch->waitForLog("engine ready on port"), qPrintable(log().right(1500)));

        // Each road: the guide on its ask step with the island's pill showing, a question
        // answered on the island's card, then the road out of the practice.
        const QList<QPair<QString, QStringList>> roads{
            {"on past the meeting step to the done step", {"onboarding meeting", "onboarding done"}},
            {"back through the meeting step", {"onboarding meeting", "onboarding ask", "onboarding listen"}},
            {"the guide closed on the ask step", {"onboarding-close"}},
        };
        for (const auto& [road, steps] : roads) {
            // The ask step shows once the engine has told the sample is ready: a question
            // asked before that is the user's own, and stays.
            const int shown = log().count(practiceShown);
            send("onboarding ask");
            QVERIFY2(launch->waitForLog(practiceShown, shown + 1), qPrintable(road + "\n" + log().right(1500)));
            QVERIFY2(test::waitUntil([&] { return !guide().isEmpty(); }, 30000), qPrintable(log().right(1500)));
            const QRect pill = islandUntil([](const QRect& r) { return r.height() < 120; });
            QVERIFY2(!pill.isNull() && pill.height() < 120, qPrintable(road + ": the pill " + text(pill)));

            send("ask " + question);
            const QRect card = islandUntil([](const QRect& r) { return r.height() > 160; });
            QVERIFY2(card.height() > 160, qPrintable(road + ": the card " + text(card) + "\n" + log().right(1500)));

            const int before = log().count(putAway);
            for (const QString& step : steps)
                send(step);
            // The answer put away: the island back to its pill.
            const QRect after = islandUntil([&](const QRect& r) { return r.height() == pill.height(); });
            qInfo("%s: card %s, then %s", qPrintable(road), qPrintable(text(card)), qPrintable(text(after)));
            QVERIFY2(after.height() == pill.height(),
                     qPrintable(road + ": the island still " + text(after) + " (its pill " + text(pill) + ")\n" + log().right(3000)));
            QVERIFY2(log().count(putAway) == before + 1, qPrintable(road + "\n" + log().right(1500)));
        }

        quit.dismiss();
        QVERIFY2(test::AppLaunch::ends(app), qPrintable(log().right(2000)));
    }
};

VELMO_TEST_CLASS(PracticeLeftX11Test)
#include "PracticeLeftX11Test.moc"
