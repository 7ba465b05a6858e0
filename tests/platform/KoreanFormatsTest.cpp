/*
 * Checks the environment variables that make Qt format and speak in Korean, first as a plain
 * mapping and then in a running program. The mapping rows pass a session's variables to
 * KoreanFormats::forQt and compare the whole result, so an extra variable fails as surely as a
 * missing one. The other rows start korean-formats-probe under a prepared environment and compare
 * the lines it prints. Both tables write their variables as text, which parse turns into a map.
 */
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "platform/KoreanFormats.h"
#include "support/TestMain.h"

using namespace velmo;
using Variables = KoreanFormats::Variables;

// The test table stores its cells by meta type, and this is what admits Variables as a column. It
// has to stay outside any namespace.
Q_DECLARE_METATYPE(Variables)

namespace {

// Takes NAME=value pairs separated by spaces, so a value cannot hold a space. "LC_ALL=" yields an
// entry with an empty value, not an absent one. Each pair needs its "=": without it the whole word
// would become both name and value.
Variables parse(const QString& text) {
    Variables v;
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        v[pair.left(at).toUtf8()] = pair.mid(at + 1).toUtf8();
    }
    return v;
}

}  // namespace

class KoreanFormatsTest : public QObject {
    Q_OBJECT
private slots:
    // In the LC_ALL row, de_DE for LC_NUMERIC gives way to C.UTF-8, since LC_ALL outranks single
    // categories in the session too.
    void qtReadsKoreanForDatesAndItsOwnWords_data() {
        QTest::addColumn<Variables>("session");
        QTest::addColumn<Variables>("qt");
        QTest::newRow("nothing set") << Variables{} << parse("LC_TIME=ko_KR.UTF-8 LC_MESSAGES=ko_KR.UTF-8");
        QTest::newRow("C") << parse("LANG=C") << parse("LANG=C LC_TIME=ko_KR.UTF-8 LC_MESSAGES=ko_KR.UTF-8");
        QTest::newRow("the session's own time replaced")
            << parse("LANG=en_US.UTF-8 LC_TIME=en_GB.UTF-8")
            << parse("LANG=en_US.UTF-8 LC_TIME=ko_KR.UTF-8 LC_MESSAGES=ko_KR.UTF-8");
        // LC_ALL would override the Korean categories: it stands for each of the others.
        QTest::newRow("LC_ALL spread") << parse("LC_ALL=C.UTF-8 LC_NUMERIC=de_DE.UTF-8")
                                       << parse("LANG=C.UTF-8 LC_NUMERIC=C.UTF-8 LC_MONETARY=C.UTF-8 "
                                                "LC_MEASUREMENT=C.UTF-8 LC_TIME=ko_KR.UTF-8 LC_MESSAGES=ko_KR.UTF-8");
        QTest::newRow("empty LC_ALL counts as unset")
            << parse("LC_ALL= LANG=de_DE.UTF-8") << parse("LANG=de_DE.UTF-8 LC_TIME=ko_KR.UTF-8 LC_MESSAGES=ko_KR.UTF-8");
    }
    void qtReadsKoreanForDatesAndItsOwnWords() {
        QFETCH(Variables, session);
        QFETCH(Variables, qt);
        QCOMPARE(KoreanFormats::forQt(session), qt);
    }

    // The file dialog's sizes, kinds and dates are Korean whatever the session's locale,
    // and the programs started afterwards see the session's variables unchanged. The C
    // library keeps the session's locale: a Korean one the system lacks must not turn it
    // to "C" (window titles then reached other programs garbled).
    void whatQtFormatsIsKoreanAndTheSessionKeepsItsLocale_data() {
        QTest::addColumn<QString>("variables");
        // The probe's LANG, LC_ALL and LC_TIME, one per line, with "-" for a variable that is not
        // set.
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("library");
        QTest::newRow("LANG=C") << "LANG=C" << "LANG=C\nLC_ALL=-\nLC_TIME=-" << "C library: C C.UTF-8";
        QTest::newRow("C.UTF-8") << "LANG=C.UTF-8" << "LANG=C.UTF-8\nLC_ALL=-\nLC_TIME=-"
                                 << "C library: C.UTF-8 C.UTF-8";
        QTest::newRow("LC_ALL") << "LC_ALL=C.UTF-8" << "LANG=-\nLC_ALL=C.UTF-8\nLC_TIME=-"
                                << "C library: C.UTF-8 C.UTF-8";
        // What the C library makes of English depends on the locales the system has.
        QTest::newRow("English time") << "LANG=en_US.UTF-8 LC_TIME=en_US.UTF-8"
                                       << "LANG=en_US.UTF-8\nLC_ALL=-\nLC_TIME=en_US.UTF-8" << QString();
    }
    void whatQtFormatsIsKoreanAndTheSessionKeepsItsLocale() {
        QFETCH(QString, variables);
        QFETCH(QString, seen);
        QFETCH(QString, library);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Locale settings of the machine running the test must not leak in: an inherited LC_ALL
        // would outrank the LANG a row sets.
        for (const char* name : {"LC_ALL", "LANG", "LANGUAGE", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(name));
        for (const auto& [name, value] : parse(variables))
            env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        // Lets the probe run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess probe;
        probe.setProcessEnvironment(env);
        // The probe is expected beside the test program. If it cannot start, waitForFinished
        // returns false and the test fails there.
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korean-formats-probe"), {});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Guards the indexing below. Empty parts are kept, so a newline after the seventh line
        // would count as an eighth.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("535 바이트"));
        QVERIFY2(lines[1].contains(QStringLiteral("오전")), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("마크다운 문서"));
        QCOMPARE(lines.mid(3, 3).join(QLatin1Char('\n')), seen);
        // An empty expectation skips the check, for rows whose result depends on the installed
        // locales.
        if (!library.isEmpty())
            QCOMPARE(lines[6], library);
    }
};

VELMO_TEST_CLASS(KoreanFormatsTest)
#include "KoreanFormatsTest.moc"
