// The account pane's AI section on the offscreen platform, over the scripted engine: how the
// command that stores the user's key is laid out.
// ctest-labels: engine-process
#include <QDir>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "account/SignInText.h"
#include "design/Kit.h"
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

// The command as drawn breaks only after a continuation, never inside a word ("serv /
// ice", "-- / label"), and copied whole it runs as the one command.
bool breaksBetweenWords(QQuickItem* command) {
    const QString text = command->property("text").toString();
    for (const int at : lineStarts(command))
        if (at < 3 || text.mid(at - 3, 3) != QStringLiteral(" \\\n")) {
            qWarning("a line starts inside a word: \"%s / %s\"", qPrintable(text.left(at)), qPrintable(text.mid(at)));
            return false;
        }
    return QString(text).replace(QStringLiteral("\\\n"), QString()) == SignInText::storeKeyCommand &&
           command->property("command").toString() == SignInText::storeKeyCommand;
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
        QVERIFY(breaksBetweenWords(command));
        const QList<int> starts = lineStarts(command);
        // Narrow, it does wrap; every line stays inside the section.
        if (width / scale < 400)
            QVERIFY(!starts.isEmpty());
        const QRectF drawn(0, 0, command->property("contentWidth").toDouble(), command->height());
        QVERIFY2(drawn.width() <= command->width(), qPrintable(QString("%1 wide in %2").arg(drawn.width()).arg(command->width())));
    }

    // The text size changed while the pane is open: the command is laid out again for the
    // new font, its lines breaking between words and staying inside the section.
    void keyCommandFollowsTheTextSize() {
        QTemporaryDir dir;
        UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
        TextScale* textScale = TextScale::create(nullptr, nullptr);
        textScale->follow(&defaults);
        const auto unfollow = qScopeGuard([textScale] { textScale->follow(nullptr); });
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, engineConfig("missing")});
        SettingsPageView view(QStringLiteral(R"(
    property SettingsContext ctx: null
    AIProblemSection { objectName: "page"; width: 440; context: root.ctx }
)"));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.useContext(f.context.get());
        QVERIFY(waitUntil([&] { return view.shows("keyCommand"); }, 30000));
        QQuickItem* command = view.find("keyCommand");
        for (const double scale : {1.6, 0.85, 1.3}) {
            const QString before = command->property("text").toString();
            defaults.set(TextScale::key, scale);
            view.settle();
            QVERIFY2(command->property("text").toString() != before, qPrintable(TextScale::percent(scale)));
            QVERIFY2(breaksBetweenWords(command), qPrintable(TextScale::percent(scale)));
            QVERIFY2(command->property("contentWidth").toDouble() <= command->width(),
                     qPrintable(QString("%1: %2 wide in %3").arg(TextScale::percent(scale))
                                    .arg(command->property("contentWidth").toDouble()).arg(command->width())));
        }
    }

    // A proxy Velmo cannot use is said where the key's state shows, on the account page that
    // the tray opens (the AI pane is in no menu), even while the key itself is well.
    void anUnusableProxyIsNamedWhereTheKeyShows() {
        qputenv("https_proxy", "gopher://me:s3cret@proxy.lan:70");
        const auto unset = qScopeGuard([] { qunsetenv("https_proxy"); });
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, engineConfig("ok")});
        SettingsPageView view(QStringLiteral(R"(
    property SettingsContext ctx: null
    AIProblemSection { objectName: "page"; width: 440; context: root.ctx }
)"));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.useContext(f.context.get());
        QVERIFY(waitUntil([&] { return view.shows("aiProxyRow"); }, 30000));
        QVERIFY(view.find("page")->isVisible());
        QVERIFY(!view.shows("aiProblemRow"));
        const QString said = view.find("aiProxyRow")->property("desc").toString();
        QVERIFY2(said.startsWith(QStringLiteral("프록시(gopher://")) && said.contains(QLatin1String("proxy.lan:70")),
                 qPrintable(said));
        QVERIFY(!said.contains(QLatin1String("s3cret")));
    }

    // A 560 × 480 window at the largest text size: the header's name and line go under the
    // avatar, where the line wraps inside the pane between its words (every word fits a
    // line: "컴퓨터에서는" is never broken), as does any row's title; a row's button that
    // would squeeze its text goes below it.
    void aSmallWindowAtTheLargestTextCutsTheHeader() {
        QTemporaryDir dir;
        UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
        TextScale* textScale = TextScale::create(nullptr, nullptr);
        textScale->follow(&defaults);
        const auto unfollow = qScopeGuard([textScale] { textScale->follow(nullptr); });
        defaults.set(TextScale::key, 1.6);
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, engineConfig("missing")});
        SettingsPageView view(QStringLiteral(R"(
    property SettingsContext ctx: null
    MP.MainSelection { id: selection }
    SettingsView { objectName: "page"; anchors.fill: parent; pane: "account"; context: root.ctx; selection: selection }
)"),
                              QSize(560, 480));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.useContext(f.context.get());
        QVERIFY(waitUntil([&] { return view.shows("accountSubtitle"); }));
        view.settle();
        auto rect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        const QRectF pane = rect(view.find("page"));
        for (const char* name : {"accountName", "accountSubtitle"}) {
            QQuickItem* text = view.find(QString::fromLatin1(name));
            QVERIFY2(rect(text).right() <= pane.right() + 0.5,
                     qPrintable(QString("%1 ends at %2 of %3").arg(name).arg(rect(text).right()).arg(pane.right())));
            QVERIFY2(text->property("contentWidth").toDouble() <= text->width() + 0.5, name);
            QVERIFY(!text->property("truncated").toBool());
        }
        QVERIFY(view.find("accountSubtitle")->property("lineCount").toInt() >= 2);
        for (const char* name : {"accountName", "accountSubtitle"}) {
            QQuickItem* text = view.find(QString::fromLatin1(name));
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            for (const QString& word : text->property("text").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(metrics.horizontalAdvance(word) <= text->width(),
                         qPrintable(QString("\"%1\" is %2 wide in %3").arg(word).arg(metrics.horizontalAdvance(word))
                                        .arg(text->width())));
        }
        // Every settings row: its title inside the row, its text a few words wide at least
        // or its control below it.
        for (QQuickItem* title : view.itemsNamed("settingsRowTitle")) {
            if (!title->isVisible())
                continue;
            QQuickItem* row = title->parentItem()->parentItem();
            const bool stacked = row->property("stacked").toBool();
            QVERIFY(title->width() >= Kit::fewWords(1.6) || stacked);
            QVERIFY(rect(title).right() <= pane.right() + 0.5);
            QVERIFY(title->property("contentWidth").toDouble() <= title->width() + 0.5);
        }
    }
};

VELMO_TEST_CLASS(AccountPaneViewTest)
#include "AccountPaneViewTest.moc"
