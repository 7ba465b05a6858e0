// The application's file dialogs (the settings' folder chooser and the meeting page's
// Markdown save) under the session locales a Linux desktop is commonly left in: a
// folder's kind reads in Korean, and the date column holds a whole Korean date instead of
// cutting it to "26. 12. … 오후 9:14". Each dialog is opened by a program that starts Qt
// as Velmo does, since Qt reads the locale once, while its application object is made.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestMain.h"

class FileDialogLocaleTest : public QObject {
    Q_OBJECT
private slots:
    void foldersReadInKoreanAndDatesWhole_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        for (const char* dialog : {"folder", "save"}) {
            QTest::addRow("%s, LANG=C", dialog) << dialog << "LANG" << "C";
            QTest::addRow("%s, LC_ALL=C.UTF-8", dialog) << dialog << "LC_ALL" << "C.UTF-8";
            QTest::addRow("%s, LANG=en_US.UTF-8", dialog) << dialog << "LANG" << "en_US.UTF-8";
        }
    }
    void foldersReadInKoreanAndDatesWhole() {
        QFETCH(QString, dialog);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QTemporaryDir home, place;
        QVERIFY(QDir(place.path()).mkdir(QStringLiteral("회의록")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"LC_ALL", "LANG", "LANGUAGE", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(variable));
        env.insert(name, value);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The dialogs remember their last folder and columns in the toolkit's settings.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // Twice: the second dialog finds the columns as the first left them in the
        // toolkit's settings.
        for (int run = 1; run <= 2; ++run) {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/file-dialog-probe"),
                        {dialog, place.path()});
            QVERIFY(probe.waitForFinished(120000));
            QCOMPARE(probe.exitCode(), 0);
            const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 4);
            QCOMPARE(lines[0], QStringLiteral("kind: 폴더"));
            QVERIFY2(lines[1].contains(QStringLiteral("오전")) || lines[1].contains(QStringLiteral("오후")),
                     qPrintable(lines[1]));
            QCOMPARE(lines[2], QStringLiteral("date column: whole"));
            QCOMPARE(lines[3], QStringLiteral("date column: in sight"));
        }
    }
};

VELMO_TEST_CLASS(FileDialogLocaleTest)
#include "FileDialogLocaleTest.moc"
