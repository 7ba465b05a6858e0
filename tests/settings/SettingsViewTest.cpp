// The settings view: the pane, detail and returning rules over the main window's
// selection (a table of steps), the "settings_opened" events, and the view itself on the
// offscreen platform: the page of each pane, no sidebar row lit for the two hidden panes,
// detail pages and back, and a view made afresh starting on its pane.
#include <QDir>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "design/TextScale.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsTypes.h"
#include "settings/SettingsViewModel.h"
#include "support/QuickStage.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"
#include "analytics/Analytics.h"

using namespace velmo;
using velmo::test::QuickStage;
using velmo::test::waitUntil;

namespace {

AnalyticsEvent opened(ASettingsPage page) { return AnalyticsEvent::settingsOpened(page); }

class ViewStage : public QuickStage {
public:
    ViewStage(MainSelection* selection, const QString& pane)
        : QuickStage(document(), {{QStringLiteral("selection"), QVariant::fromValue(selection)},
                                  {QStringLiteral("pane"), pane}},
                     QSize(900, 660)) {}
    QQuickItem* find(const QString& name) const {
        const auto found = itemsNamed(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    SettingsViewModel* nav() const { return root()->property("nav").value<SettingsViewModel*>(); }
    QQuickItem* page() const { return root()->property("page").value<QQuickItem*>(); }
    QString pageTitle() const {
        // The title of the page's header.
        for (QQuickItem* item : treeBelow(page()))
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("PageHeader")))
                return item->property("title").toString();
        return {};
    }

private:
    static QString document() {
        registerSettingsTypes();
        return QStringLiteral("import QtQuick\nimport Velmo.Settings\nSettingsView {}\n");
    }
};

}  // namespace

class SettingsViewTest : public QObject {
    Q_OBJECT

    QList<AnalyticsEvent> events;

private slots:
    void initTestCase() { registerSettingsTypes(); }
    void init() {
        events.clear();
        Analytics::sink = [this](const AnalyticsEvent& e) { events.append(e); };
    }
    void cleanup() { Analytics::sink = nullptr; }

    void selectOpenBackAndReturning_data() {
        QTest::addColumn<QStringList>("steps");  // "select:<pane>", "open:<detail>", "back", "pane:<pane>"
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("returning");
        QTest::addColumn<int>("events");  // after the first one on showing
        QTest::newRow("open a detail") << QStringList{"open:clearSearchData"} << "connections" << "clearSearchData"
                                       << false << 0;
        QTest::newRow("back") << QStringList{"open:clearSearchData", "back"} << "connections" << "" << true << 0;
        QTest::newRow("same row keeps the detail") << QStringList{"open:githubRepo", "select:connections"}
                                                   << "connections" << "githubRepo" << false << 0;
        QTest::newRow("another row drops the detail") << QStringList{"open:githubRepo", "select:privacy"} << "privacy"
                                                      << "" << false << 1;
        QTest::newRow("back then another pane") << QStringList{"open:clearSearchData", "back", "select:general"}
                                                << "general" << "" << false << 1;
        QTest::newRow("the main window changes the pane after back")
            << QStringList{"open:clearSearchData", "back", "pane:developer"} << "developer" << "" << false << 1;
        QTest::newRow("unknown words change nothing") << QStringList{"select:billing", "open:nothing"} << "connections"
                                                      << "" << false << 0;
    }
    void selectOpenBackAndReturning() {
        QFETCH(QStringList, steps);
        QFETCH(QString, pane);
        QFETCH(QString, detail);
        QFETCH(bool, returning);
        QFETCH(int, events);
        MainSelection selection;
        selection.setSettings(SettingsPane::connections);
        SettingsViewModel nav;
        nav.setSelectionObject(&selection);
        QObject::connect(&selection, &MainSelection::settingsChanged, &nav,
                         [&] { nav.setPaneName(selection.settingsValue().toString()); });
        nav.setPaneName(QStringLiteral("connections"));
        nav.shown();
        for (const QString& step : steps) {
            const QString word = step.section(':', 0, 0), arg = step.section(':', 1);
            if (word == "select")
                nav.select(arg);
            else if (word == "open")
                nav.open(arg);
            else if (word == "back")
                nav.back();
            else if (word == "pane")
                selection.setSettingsValue(arg);
        }
        QCOMPARE(nav.paneName(), pane);
        QCOMPARE(nav.detailName(), detail);
        QCOMPARE(nav.returning(), returning);
        QCOMPARE(this->events.size(), 1 + events);
        QCOMPARE(this->events.first(), opened(ASettingsPage::connections));
    }

    void sidebarRows() {
        SettingsViewModel nav;
        QStringList panes, labels;
        for (const QVariant& r : nav.rows()) {
            panes << r.toMap().value("pane").toString();
            labels << r.toMap().value("label").toString();
        }
        QCOMPARE(panes, (QStringList{"account", "general", "connections", "privacy"}));
        QCOMPARE(labels, (QStringList{"계정", "일반", "연결", "개인정보"}));
        QCOMPARE(SettingsViewModel::label(SettingsPane::developer), QStringLiteral("개발자"));
    }

    // The column's account line, cut short in a small window at the largest text size
    // ("이 컴퓨터에서는 …"), reads whole in its tip.
    void theAccountLineCutShortReadsWholeInItsTip() {
        QTemporaryDir dir;
        UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
        TextScale* scale = TextScale::create(nullptr, nullptr);
        scale->follow(&defaults);
        const auto unfollow = qScopeGuard([scale] { scale->follow(nullptr); });
        defaults.set(TextScale::key, 1.6);
        MainSelection selection;
        selection.setSettings(SettingsPane::account);
        ViewStage v(&selection, QStringLiteral("account"));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        v.root()->setWidth(480);
        QQuickItem* line = nullptr;
        QTRY_VERIFY((line = v.find("accountLine")) && line->property("truncated").toBool());
        const QString whole = line->property("text").toString();
        QVERIFY(!whole.isEmpty());
        QObject* tip = QuickStage::toolTipBelow(line, whole);
        QVERIFY(tip);
        QVERIFY(!tip->property("visible").toBool());
        v.hover(line);
        QTRY_VERIFY(tip->property("visible").toBool());
    }

    void theViewShowsEachPaneAndHidesTheHighlightForHiddenOnes() {
        MainSelection selection;
        selection.setSettings(SettingsPane::developer);
        ViewStage v(&selection, QStringLiteral("developer"));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QVERIFY(waitUntil([&] { return v.pageTitle() == QStringLiteral("개발자"); }));
        QVERIFY(!v.find("paneHighlight")->isVisible());
        QCOMPARE(events, QList<AnalyticsEvent>{opened(ASettingsPage::developer)});

        // A row: the selection moves, the main window hands the pane back.
        QObject::connect(&selection, &MainSelection::settingsChanged, v.root(),
                         [&] { v.root()->setProperty("pane", selection.settingsValue()); });
        v.click(v.find("paneRow-connections"));
        QCOMPARE(selection.settingsValue().toString(), QStringLiteral("connections"));
        QVERIFY(waitUntil([&] { return v.pageTitle() == QStringLiteral("연결"); }));
        QVERIFY(v.find("paneHighlight")->isVisible());
        QCOMPARE(events.last(), opened(ASettingsPage::connections));

        // A detail page and back; neither sends an event.
        v.nav()->open(QStringLiteral("clearSearchData"));
        QVERIFY(waitUntil([&] { return v.pageTitle() == QStringLiteral("검색 데이터를 지울까요?"); }));
        v.nav()->back();
        QVERIFY(waitUntil([&] { return v.pageTitle() == QStringLiteral("연결"); }));
        QCOMPARE(events.size(), 2);

        v.root()->setProperty("pane", QStringLiteral("ai"));
        QVERIFY(waitUntil([&] { return v.pageTitle() == QStringLiteral("AI"); }));
        v.root()->setProperty("pane", QStringLiteral("nonsense"));
        QVERIFY(waitUntil([&] { return v.find("accountName") && v.nav()->paneName() == QStringLiteral("account"); }));
    }

    void closingOnADetailReopensOnThePane() {
        MainSelection selection;
        selection.setSettings(SettingsPane::connections);
        {
            ViewStage v(&selection, QStringLiteral("connections"));
            QVERIFY(v.ok());
            v.nav()->open(QStringLiteral("clearSearchData"));
            QVERIFY(waitUntil([&] { return v.pageTitle() == QStringLiteral("검색 데이터를 지울까요?"); }));
        }
        ViewStage again(&selection, QStringLiteral("connections"));
        QVERIFY(again.ok());
        QCOMPARE(again.nav()->detailName(), QString());
        QVERIFY(waitUntil([&] { return again.pageTitle() == QStringLiteral("연결"); }));
        QCOMPARE(events.size(), 2);  // one for each opening
    }
};

VELMO_TEST_CLASS(SettingsViewTest)
#include "SettingsViewTest.moc"
