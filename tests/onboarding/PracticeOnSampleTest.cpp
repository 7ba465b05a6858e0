// ctest-labels: dbus
// A new user with no source, on the real engine launched as the app launches it: the
// practice folder the build lays out (share/velmo/Sample) reaches the engine, so the
// guide's two practice steps are part of the guide, its examples are the folder's
// questions, and a question asked on the island is answered from the folder, citing it.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineProcess.h"
#include "meeting/MeetingModel.h"
#include "onboarding/OnboardingFlow.h"
#include "onboarding/OnboardingModel.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class PracticeOnSampleTest : public QObject {
    Q_OBJECT
private slots:
    void aNewUserPracticesOnTheSample() {
        // The folder the launch finds from the program's own folder, as an installed one.
        const std::optional<QString> folder = EngineLaunch::sampleFolder();
        QVERIFY2(folder, "no share/velmo/Sample beside the build's programs");
        QFile listed(*folder + "/questions.json");
        QVERIFY(listed.open(QIODevice::ReadOnly));
        QStringList asks;
        for (const QJsonValue q : QJsonDocument::fromJson(listed.readAll()).array())
            if (q["use"].toString() == "ask")
                asks << q["text"].toString();
        QVERIFY(asks.size() >= 3);

        QTemporaryDir dir;
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-engine");
        qputenv("VELMO_ROOT", dir.filePath("root").toUtf8());
        qputenv("XDG_STATE_HOME", dir.filePath("state").toUtf8());
        UserDefaults defaults(dir.filePath("defaults.json"));
        EngineProcess engine;
        IndexKeeper keeper(&engine);
        engine.start();
        QVERIFY2(waitUntil([&] { return engine.client().has_value(); }, 120000), "the engine never got ready");
        const auto sampleReady = [&] { return keeper.info() && keeper.info()->sample && keeper.info()->sample->ready; };
        for (int i = 0; i < 600 && !sampleReady(); ++i) {
            runTask(keeper.check(false));
            if (!sampleReady())
                QTest::qWait(200);
        }
        QVERIFY2(sampleReady(), "the engine never reported the practice folder ready");

        OnboardingModel::Services services;
        services.arguments = {"velmo"};
        OnboardingModel model(&keeper, std::move(services), &defaults);
        QVERIFY(!model.facts().connectedSource);
        const auto steps = OnboardingFlow::visible(model.facts());
        QVERIFY(steps.contains(OnboardingStep::ask));
        QVERIFY(steps.contains(OnboardingStep::meeting));

        VoiceVault vault(dir.filePath("people"), [] { return true; });
        MeetingLibrary library(MeetingStore(dir.filePath("meetings")), &vault, QList<SavedMeeting>{});
        MeetingModel meeting(&engine, &library, &vault);
        model.setMeeting(&meeting);
        model.beginPractice();
        QVERIFY(waitUntil([&] { return model.examples().has_value(); }, 60000));
        QCOMPARE(*model.examples(), asks.mid(0, 3));
        QCOMPARE(model.fromSample(), std::optional<bool>(true));

        model.askOnIsland(model.examples()->first());
        QVERIFY2(waitUntil([&] { return model.latest(OnboardingStep::ask) != PracticeOutcome::finding &&
                                        model.latest(OnboardingStep::ask) != PracticeOutcome::waiting; },
                           60000),
                 "the question was never answered");
        QCOMPARE(model.latest(OnboardingStep::ask), PracticeOutcome::answered);
        const MeetingBlock& block = meeting.blocks().first();
        QVERIFY(block.sample);
        QCOMPARE(block.cards.first().path, QString("README.md"));
        // The answer's wording needs an AI key, which a test run has not: the cited card
        // from the practice material is what the practice shows.
    }
};

VELMO_TEST_CLASS(PracticeOnSampleTest)
#include "PracticeOnSampleTest.moc"
