// Every scene of the general, privacy, sent-information, deletion and licences pages is
// listed and grabs over its temporary library, vault and folders.
#include <QTemporaryDir>
#include <QTest>

#include "SceneGrab.h"
#include "support/TestMain.h"

class SettingsScenesTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneGrabs() {
        QStringList wanted;
        for (const char* state : {"default", "login-failed", "turn-off-failed", "update-ready", "no-updates",
                                  "report-sent", "report-failed"})
            wanted << QStringLiteral("settings/general-") + QString::fromLatin1(state);
        for (const char* state : {"default", "meeting-running", "nothing-stored", "voice-files-only",
                                  "retention-confirm", "copied"})
            wanted << QStringLiteral("settings/privacy-") + QString::fromLatin1(state);
        for (const char* name : {"sent-info", "forget-people", "delete-meetings-ready", "delete-meetings-failed",
                                 "licenses"})
            wanted << QStringLiteral("settings/") + QString::fromLatin1(name);
        const QStringList names = velmo::test::galleryScenes();
        QTemporaryDir dir;
        for (const QString& name : wanted)
            QVERIFY2(names.contains(name), qPrintable(name));
        const QString problems = velmo::test::grabScenes(wanted, dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

VELMO_TEST_CLASS(SettingsScenesTest)
#include "SettingsScenesTest.moc"
