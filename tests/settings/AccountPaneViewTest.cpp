// The account pane's AI section on the offscreen platform, over the scripted engine: how the
// command that stores the user's key is laid out.
// ctest-labels: engine-process
#include <QDir>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "account/SignInText.h"
#include "design/TextScale.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsTypes.h"
#include "SettingsPageView.h"
#include "support/EngineConfigJson.h"
#include "support/SettingsFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;
using Reply = FakeHttpServer::Reply;

namespace {

// Where each line of a text item after the first begins.
QList<int> lineStarts(QQuickItem* edit) {
    const int length = edit->property("length").toInt();
    QList<int> starts;
    QRectF before;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, before), Q_ARG(int, 0));
    for (int i = 1; i < length; ++i) {
        QRectF at;
        QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, i));
        if (at.y() > before.y() + 1)
            starts << i;
        before = at;
    }
    return starts;
}

}  // namespace

class AccountPaneViewTest : public QObject {
    Q_OBJECT
private slots:
    // The command wraps between its words, never inside one ("serv / ice" or "secret- /
    // tool"), at every width and at the largest text size, and stays whole for a copy.
    void keyCommandWrapsBetweenWords_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("width");
        for (const double scale : {1.0, 1.6})
            for (const int width : {260, 330, 400, 440, 520, 600})
                QTest::newRow(qPrintable(QString("%1 at %2").arg(TextScale::percent(scale)).arg(width))) << scale << width;
    }
    void keyCommandWrapsBetweenWords() {
        QFETCH(double, scale);
        QFETCH(int, width);
        QTemporaryDir dir;
        UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
        TextScale* textScale = TextScale::create(nullptr, nullptr);
        textScale->follow(&defaults);
        const auto unfollow = qScopeGuard([textScale] { textScale->follow(nullptr); });
        defaults.set(TextScale::key, scale);
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, engineConfig("missing")});
        SettingsPageView view(QStringLiteral(R"(
    property SettingsContext ctx: null
    AIProblemSection { objectName: "page"; width: %1; context: root.ctx }
)").arg(width));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.useContext(f.context.get());
        QVERIFY(waitUntil([&] { return view.shows("keyCommand"); }, 30000));
        QQuickItem* command = view.find("keyCommand");
        QVERIFY(command->property("selectByMouse").toBool());
        const QString text = command->property("text").toString();
        // Every line as drawn begins after a continuation's line end, never inside a word
        // ("serv / ice", "-- / label").
        const QList<int> starts = lineStarts(command);
        for (const int at : starts)
            QVERIFY2(at >= 3 && text.mid(at - 3, 3) == QStringLiteral(" \\\n"),
                     qPrintable(QString("a line starts inside a word: \"%1 / %2\"").arg(text.left(at)).arg(text.mid(at))));
        // What a copy of the whole gives runs as the one command: every break is a
        // continuation after a space.
        QCOMPARE(QString(text).replace(QStringLiteral("\\\n"), QString()), SignInText::storeKeyCommand);
        QCOMPARE(command->property("command").toString(), SignInText::storeKeyCommand);
        // Narrow, it does wrap; every line stays inside the section.
        if (width / scale < 400)
            QVERIFY(!starts.isEmpty());
        const QRectF drawn(0, 0, command->property("contentWidth").toDouble(), command->height());
        QVERIFY2(drawn.width() <= command->width(), qPrintable(QString("%1 wide in %2").arg(drawn.width()).arg(command->width())));
    }
};

VELMO_TEST_CLASS(AccountPaneViewTest)
#include "AccountPaneViewTest.moc"
