/*
 * Checks that a text scale snaps to a fixed list of steps, follows the choice stored in the user
 * defaults and enlarges fonts. The data tables hold inputs and expected results, and the slot of
 * the same name runs once per row. Tests that store a choice keep the defaults file in a fresh
 * temporary folder, so nothing carries over between runs. The font tests turn point sizes back
 * into pixels and measure real text, so they depend on the fonts and the screen of the test
 * platform.
 */
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "design/ScaledFont.h"
#include "design/TextScale.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

using namespace velmo;

class TextScaleTest : public QObject {
    Q_OBJECT
private slots:
    void steps() {
        QCOMPARE(TextScale::stepList(), (QList<double>{0.85, 0.9, 1.0, 1.1, 1.2, 1.3, 1.45, 1.6}));
    }

    // Larger and smaller count from the nearest step, not from x itself. So 1.4 snaps to 1.45 and
    // its larger step is 1.6, while 1.375 snaps to 1.3 and its smaller step is 1.2. At either end
    // of the list the end step is returned again.
    void nearestStep_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("nearest");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("larger");
        QTest::addColumn<double>("smaller");
        QTest::newRow("1.0") << 1.0 << 1.0 << "100%" << 1.1 << 0.9;
        QTest::newRow("1.45") << 1.45 << 1.45 << "145%" << 1.6 << 1.3;
        QTest::newRow("tie keeps the lower: 1.05") << 1.05 << 1.0 << "100%" << 1.1 << 0.9;
        QTest::newRow("tie keeps the lower: 1.375") << 1.375 << 1.3 << "130%" << 1.45 << 1.2;
        QTest::newRow("1.4 is nearer 1.45") << 1.4 << 1.45 << "145%" << 1.6 << 1.3;
        // Also a tie, halfway between 0.85 and 0.9, and again the lower step wins.
        QTest::newRow("0.875") << 0.875 << 0.85 << "85%" << 0.9 << 0.85;
        QTest::newRow("zero") << 0.0 << 0.85 << "85%" << 0.9 << 0.85;
        QTest::newRow("negative") << -1.0 << 0.85 << "85%" << 0.9 << 0.85;
        QTest::newRow("top end") << 1.6 << 1.6 << "160%" << 1.6 << 1.45;
        QTest::newRow("above the top") << 3.0 << 1.6 << "160%" << 1.6 << 1.45;
        QTest::newRow("bottom end") << 0.85 << 0.85 << "85%" << 0.9 << 0.85;
        QTest::newRow("0.9") << 0.9 << 0.9 << "90%" << 1.0 << 0.85;
        QTest::newRow("1.1") << 1.1 << 1.1 << "110%" << 1.2 << 1.0;
        QTest::newRow("1.2") << 1.2 << 1.2 << "120%" << 1.3 << 1.1;
    }
    void nearestStep() {
        QFETCH(double, x);
        QFETCH(double, nearest);
        QFETCH(QString, percent);
        QFETCH(double, larger);
        QFETCH(double, smaller);
        QCOMPARE(TextScale::nearest(x), nearest);
        QCOMPARE(TextScale::percent(x), percent);
        QCOMPARE(TextScale::larger(x), larger);
        QCOMPARE(TextScale::smaller(x), smaller);
    }

    void storedChoice_data() {
        QTest::addColumn<QJsonValue>("stored");  // Undefined: missing
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("label");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 1.0 << "100%";
        // A string does not count as a number even when it reads like one, so this gives 1.0 and
        // not 1.2.
        QTest::newRow("not a number") << QJsonValue("1.2") << 1.0 << "100%";
        QTest::newRow("between steps") << QJsonValue(1.05) << 1.0 << "100%";
        QTest::newRow("far too large") << QJsonValue(5) << 1.6 << "160%";
        QTest::newRow("a step") << QJsonValue(1.3) << 1.3 << "130%";
    }
    void storedChoice() {
        QFETCH(QJsonValue, stored);
        QFETCH(double, scale);
        QFETCH(QString, label);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        if (!stored.isUndefined())
            defaults.set(TextScale::key, stored);
        // Built after the value is stored, so this tests the first reading; followsTheStoredChoice
        // builds it before and tests the updates.
        TextScale textScale(&defaults);
        QCOMPARE(textScale.scale(), scale);
        QCOMPARE(textScale.label(), label);
    }

    void followsTheStoredChoice() {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        TextScale textScale(&defaults);
        QSignalSpy changed(&textScale, &TextScale::scaleChanged);
        // Nothing is stored yet, so stored gives 1.0 and larger makes it 1.1.
        defaults.set(TextScale::key, TextScale::larger(TextScale::stored(defaults)));
        QCOMPARE(textScale.scale(), 1.1);
        defaults.set("unrelated", true);
        defaults.set(TextScale::key, 1.12);  // still the 1.1 step: no change to draw
        QCOMPARE(changed.count(), 1);
        defaults.remove(TextScale::key);
        QCOMPARE(textScale.scale(), 1.0);
        // One signal came from 1.0 to 1.1 and one from the return to 1.0; the unrelated key and
        // 1.12 added none.
        QCOMPARE(changed.count(), 2);
    }

    void scaledFontMultipliesTheSize() {
        const QFont plain = ScaledFont::make({13, QFont::DemiBold, ScaledFont::Default, false}, 1.0);
        const QFont larger = ScaledFont::make({13, QFont::DemiBold, ScaledFont::Default, false}, 1.2);
        const double dpi = qGuiApp->primaryScreen()->logicalDotsPerInchY();
        // Points are 72 to the inch, so multiplying by dpi / 72 gives pixels again: 13 * 1.2 is
        // 15.6.
        QCOMPARE(larger.pointSizeF() * dpi / 72.0, 15.6);
        QCOMPARE(larger.weight(), QFont::DemiBold);
        QCOMPARE(larger.family(), QString("Noto Sans CJK KR"));
        // Text really comes out larger, by about the factor: glyphs are rasterised at whole
        // pixel sizes (15.6 draws at 16), so the measured ratio is 16 / 13 here.
        QFont a = plain, b = larger;
        a.setHintingPreference(QFont::PreferNoHinting);
        b.setHintingPreference(QFont::PreferNoHinting);
        const QString text = QStringLiteral("회의에서 나온 질문 1234567890");
        const double ratio = QFontMetricsF(b).horizontalAdvance(text) / QFontMetricsF(a).horizontalAdvance(text);
        // 16 / 13 is about 1.231, only 0.031 off the factor and inside the margin; an unscaled
        // font would give 1.0 and fail.
        QVERIFY2(std::abs(ratio - 1.2) < 0.05, qPrintable(QString::number(ratio)));
        // The scale is used as given, not snapped.
        QCOMPARE(ScaledFont::make({10, QFont::Normal, ScaledFont::Default, false}, 1.05).pointSizeF() * dpi / 72.0,
                 10.5);
    }

    void digitsHaveOneWidth_data() {
        QTest::addColumn<int>("design");
        QTest::newRow("default") << int(ScaledFont::Default);
        QTest::newRow("monospaced") << int(ScaledFont::Monospaced);
        QTest::newRow("rounded") << int(ScaledFont::Rounded);
    }
    void digitsHaveOneWidth() {
        QFETCH(int, design);
        const QFont font = ScaledFont::make({13, QFont::Normal, ScaledFont::Design(design), true}, 1.45);
        const QFontMetricsF metrics(font);
        const double one = metrics.horizontalAdvance(QChar('1'));
        for (QChar digit : QStringLiteral("0123456789"))
            QCOMPARE(metrics.horizontalAdvance(digit), one);
    }
};

VELMO_TEST_CLASS(TextScaleTest)
#include "TextScaleTest.moc"
