/*
 * Checks how a launch's argument list is turned into settings, and whether that launch shows the
 * main window. The table-driven tests come in pairs: Qt Test runs the slot ending in _data first,
 * then calls the slot of the same name once per row, and QFETCH reads the columns by name and
 * type. The rest compare literal lists directly. No state is shared between tests, so their order
 * does not matter.
 */
#include <QTest>

#include "app/LaunchFlags.h"
#include "support/TestMain.h"

using namespace velmo;

class LaunchFlagsTest : public QObject {
    Q_OBJECT
private slots:
    void argument_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("expected");  // "<none>" for no value
        const QString none = "<none>";
        QTest::newRow("value") << QStringList{"velmo", "--ask", "what"} << "--ask" << "what";
        QTest::newRow("last argument") << QStringList{"velmo", "--ask"} << "--ask" << none;
        QTest::newRow("absent") << QStringList{"velmo"} << "--ask" << none;
        QTest::newRow("first occurrence wins") << QStringList{"velmo", "--mode", "remote", "--mode", "inperson"} << "--mode" << "remote";
        // The word after the flag is taken as it stands, dashes or not: here --listen is the value
        // of --ask.
        QTest::newRow("value that looks like a flag") << QStringList{"velmo", "--ask", "--listen"} << "--ask" << "--listen";
        QTest::newRow("equals form is not the flag") << QStringList{"velmo", "--ask=what"} << "--ask" << none;
        QTest::newRow("case-sensitive") << QStringList{"velmo", "--ASK", "what"} << "--ask" << none;
    }
    void argument() {
        QFETCH(QStringList, args);
        QFETCH(QString, flag);
        QFETCH(QString, expected);
        // A missing value becomes the marker, so a row can expect it as plain text in the same
        // column.
        QCOMPARE(LaunchFlags::argument(args, flag).value_or("<none>"), expected);
    }

    void modeAcceptsOnlyExactValues() {
        QCOMPARE(LaunchFlags::mode({"velmo", "--mode", "inperson"}), std::optional<QString>("inperson"));
        QCOMPARE(LaunchFlags::mode({"velmo", "--mode", "remote"}), std::optional<QString>("remote"));
        // An unknown value gives the same empty result as a missing one, so a caller cannot tell
        // the two apart.
        QCOMPARE(LaunchFlags::mode({"velmo", "--mode", "INPERSON"}), std::nullopt);
        QCOMPARE(LaunchFlags::mode({"velmo", "--mode"}), std::nullopt);
    }

    void holdMs_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("ms");
        QTest::newRow("value") << QStringList{"v", "--hold-ms", "250"} << 250;
        // Text, negative numbers and a missing value all end as 0, the same result as an explicit
        // 0.
        QTest::newRow("not a number") << QStringList{"v", "--hold-ms", "abc"} << 0;
        QTest::newRow("zero") << QStringList{"v", "--hold-ms", "0"} << 0;
        QTest::newRow("negative") << QStringList{"v", "--hold-ms", "-5"} << 0;
        QTest::newRow("missing value") << QStringList{"v", "--hold-ms"} << 0;
    }
    void holdMs() {
        QFETCH(QStringList, args);
        QFETCH(int, ms);
        QCOMPARE(LaunchFlags::holdMs(args), ms);
    }

    void peopleFolderFollowsTheMeetingsFolder() {
        QCOMPARE(LaunchFlags::peopleDir({"v", "--meetings-dir", "/x/meetings"}), QString("/x/people"));
        // The trailing slash must not count as an empty last part, which would put people inside
        // meetings instead of beside it.
        QCOMPARE(LaunchFlags::peopleDir({"v", "--meetings-dir", "/x/meetings/"}), QString("/x/people"));
        QCOMPARE(LaunchFlags::peopleDir({"v", "--meetings-dir", "/x/meetings", "--people-dir", "/p"}), QString("/p"));
        // With neither folder flag there is nothing to derive from. QString equality treats null
        // and empty alike, so this accepts either.
        QCOMPARE(LaunchFlags::peopleDir({"v"}), QString());
    }

    void showsMain_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("loginItem");
        QTest::addColumn<bool>("shows");
        QTest::newRow("plain") << QStringList{"velmo"} << false << true;
        // Same arguments as the plain row: the login item flag alone turns the window off.
        QTest::newRow("login item") << QStringList{"velmo"} << true << false;
        QTest::newRow("mode only") << QStringList{"velmo", "--mode", "remote"} << false << true;
        QTest::newRow("ask without value") << QStringList{"velmo", "--ask"} << false << false;
        QTest::newRow("replay") << QStringList{"velmo", "--replay", "a.wav"} << false << false;
        QTest::newRow("listen") << QStringList{"velmo", "--listen"} << false << false;
        // Here --listen stands where the value of --mode would, yet the window stays hidden: its
        // presence in the list decides, not its position.
        QTest::newRow("flag as a value still counts") << QStringList{"velmo", "--mode", "--listen"} << false << false;
        QTest::newRow("meetings dir") << QStringList{"velmo", "--meetings-dir", "/m", "--no-source"} << false << true;
        QTest::newRow("debug control") << QStringList{"velmo", "--debug-control"} << false << false;
        QTest::newRow("export") << QStringList{"velmo", "--export-brand", "/o"} << false << false;
    }
    void showsMain() {
        QFETCH(QStringList, args);
        QFETCH(bool, loginItem);
        QFETCH(bool, shows);
        QCOMPARE(LaunchWindow::showsMain(args, loginItem), shows);
    }
};

VELMO_TEST_CLASS(LaunchFlagsTest)
#include "LaunchFlagsTest.moc"
