#include <QTest>

#include "island/SourceChipRules.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {
QList<Card> threeCards() {
    QList<Card> out;
    for (const char* id : {"a", "b", "c"}) {
        Card c;
        c.id = id;
        out.append(c);
    }
    return out;
}
}  // namespace

class SourceChipRulesTest : public QObject {
    Q_OBJECT
private slots:
    void previewed_data() {
        QTest::addColumn<QList<bool>>("quiet");
        QTest::addColumn<QString>("hovered");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("index");
        QTest::newRow("normal, nothing hovered: none") << QList<bool>{false, false, false} << "" << false << -1;
        QTest::newRow("normal, hovered") << QList<bool>{false, false, false} << "b" << false << 1;
        QTest::newRow("large: first cited") << QList<bool>{true, true, false} << "" << true << 2;
        QTest::newRow("large: hover wins") << QList<bool>{true, true, false} << "a" << true << 0;
        QTest::newRow("large: all quiet, the first") << QList<bool>{true, true, true} << "" << true << 0;
        QTest::newRow("hovered card gone") << QList<bool>{false, false, false} << "zz" << false << -1;
    }
    void previewed() {
        QFETCH(QList<bool>, quiet);
        QFETCH(QString, hovered);
        QFETCH(bool, large);
        QFETCH(int, index);
        const auto got = SourceChipRules::previewed(threeCards(), quiet,
                                                    hovered.isEmpty() ? std::nullopt : std::optional<QString>(hovered), large);
        QCOMPARE(got.value_or(-1), index);
    }

    void opacity() {
        QCOMPARE(SourceChipRules::opacity(true, false), 0.5);
        QCOMPARE(SourceChipRules::opacity(true, true), 1.0);
        QCOMPARE(SourceChipRules::opacity(false, false), 1.0);
    }

    // Chip 1's leave arriving after chip 2's enter keeps chip 2.
    void hoverKeptWhenLeavingAnOlderChip() {
        QCOMPARE(SourceChipRules::afterLeave(QString("b"), "a"), std::optional<QString>("b"));
        QCOMPARE(SourceChipRules::afterLeave(QString("b"), "b"), std::nullopt);
        QCOMPARE(SourceChipRules::afterLeave(std::nullopt, "b"), std::nullopt);
    }

    void texts() {
        Card linear;
        linear.kind = "linear";
        linear.source = "linear";
        linear.path = "linear/ENG-12";
        linear.lineStart = 3;
        QCOMPARE(SourceChipRules::tooltip(linear), "linear/ENG-12 · 누르면 Linear에서 열어요");
        QCOMPARE(SourceChipRules::location(linear), "linear/ENG-12:3");
        QCOMPARE(SourceChipRules::openTitle(linear), "Linear에서 열기");
        QVERIFY(!SourceChipRules::hasFileActions(linear));
        linear.byline = "엔지니어링 · 민지";
        QCOMPARE(SourceChipRules::tooltip(linear), "엔지니어링 · 민지 · 누르면 Linear에서 열어요");
        QCOMPARE(SourceChipRules::location(linear), "엔지니어링 · 민지");
        Card code;
        code.kind = "code";
        QVERIFY(SourceChipRules::hasFileActions(code));
        code.kind = "docs";
        QVERIFY(SourceChipRules::hasFileActions(code));
    }

    void staggeredEntrance() {
        QCOMPARE(SourceChipRules::entranceDelayMs(0), 0);
        QCOMPARE(SourceChipRules::entranceDelayMs(11), 385);
    }
};

VELMO_TEST_CLASS(SourceChipRulesTest)
#include "SourceChipRulesTest.moc"
