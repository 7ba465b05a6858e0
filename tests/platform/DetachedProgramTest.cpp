/*
 * Checks that a program started by Velmo runs with the umask the session had, not with the
 * stricter one Velmo sets for itself. A shell script named xdg-open stands in for the opener and
 * writes its argument and its mask to a report, which the test reads back. The umask and PATH
 * belong to the whole process, so the test changes them and puts them back.
 */
#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "platform/DetachedProgram.h"
#include "platform/FileModes.h"
#include "platform/UrlOpener.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// umask() can only be read by setting it, so a value is set and the old one put back at once.
mode_t currentMask() {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

QString textOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class DetachedProgramTest : public QObject {
    Q_OBJECT

private slots:
    // The browser Velmo opens through xdg-open gets the mask the session handed down, while
    // Velmo itself keeps 077; the address reaches it whole, as one argument.
    void aStartedProgramGetsTheSessionsMask() {
        const mode_t before = ::umask(027);
        FileModes::restrictProcess();
        QCOMPARE(currentMask(), mode_t(077));
        QCOMPARE(FileModes::sessionMask(), std::optional<mode_t>(027));

        QTemporaryDir dir;
        const QString report = dir.filePath("report");
        const QString opener = dir.filePath("xdg-open");
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The report is written under another name and moved into place last, so once it exists it
        // is complete.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$REPORT.part\"\numask >> \"$REPORT.part\"\n"
                     "mv \"$REPORT.part\" \"$REPORT\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
        qputenv("REPORT", QFile::encodeName(report));

        SystemUrlOpener system(QDBusConnection(QStringLiteral("none")));
        // A shell would cut this address at "&" and run "$(id)"; it arrives unchanged only if
        // passed as a plain argument.
        const QUrl address(QStringLiteral("https://example.com/a?b=1&c=$(id)"));
        const bool opened = system.open(address);
        // Restored before the checks, since a failing QVERIFY leaves the function at once.
        qputenv("PATH", path);
        ::umask(before);
        QVERIFY(opened);
        QVERIFY(test::waitUntil([&] { return QFile::exists(report); }));
        QCOMPARE(textOf(report), address.toString(QUrl::FullyEncoded) + QStringLiteral("\n0027\n"));
    }

    void aMissingProgramDoesNotStart() {
        QVERIFY(!DetachedProgram::start(QStringLiteral("velmo-no-such-program"), {}));
    }
};

VELMO_TEST_CLASS(DetachedProgramTest)
#include "DetachedProgramTest.moc"
