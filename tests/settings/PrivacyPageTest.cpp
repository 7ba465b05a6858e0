#include <QTest>

#include "meeting/AttendeeNotice.h"
#include "settings/PrivacyPageModel.h"
#include "support/TestMain.h"
#include "SettingsPageView.h"

using namespace velmo;
using velmo::test::SettingsPagesFixture;
using velmo::test::SettingsPageView;

namespace {

const QString privacyPage = QStringLiteral(R"(
    property SettingsContext ctx: null
    property var opened: []
    PrivacyPage {
        objectName: "page"; width: parent.width; context: root.ctx
        onShowDelete: root.opened = root.opened.concat(["delete"])
        onShowForgetPeople: root.opened = root.opened.concat(["forget"])
        onShowSent: root.opened = root.opened.concat(["sent"])
    }
)");

}  // namespace

class PrivacyPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsPagesFixture> f;
    std::unique_ptr<SettingsPageView> view;
    PrivacyPageModel* model = nullptr;

    void show() {
        view = std::make_unique<SettingsPageView>(privacyPage);
        QVERIFY2(view->ok(), qPrintable(view->errors()));
        view->useContext(f->context.get());
        model = view->pageModel<PrivacyPageModel>();
        QVERIFY(model);
        model->setDefaults(f->defaults.get());
        model->setClock(&f->clock);
    }
    QStringList ids() const {
        QStringList out;
        for (const SavedMeeting& m : f->library->meetings())
            out << m.id;
        return out;
    }
    QString rowDesc(const QString& row) const {
        return view->find(row)->property("desc").toString();
    }

private slots:
    void init() { f = std::make_unique<SettingsPagesFixture>(); }
    void cleanup() {
        view.reset();
        f.reset();
    }

    // Meetings that ended 5, 40 and 100 days ago and one that never ended (started 35
    // days ago): 30 days would delete three now, so it asks first; "취소" keeps all,
    // "지우기" stores the period and deletes them.
    void shorterRetentionAsksFirst() {
        const QString recent = f->savedMeeting(5);
        f->savedMeeting(40);
        f->savedMeeting(100);
        f->savedMeeting(35, false);
        show();
        QCOMPARE(model->retentionLabel(), QString("계속 보관"));

        model->choose("days30");
        QVERIFY(view->shows("retentionAlert"));
        QCOMPARE(view->find("retentionAlert")->property("title").toString(), QString("회의 기록 3개가 지워져요"));
        QVERIFY(!f->defaults->contains("meetingRetention"));
        view->click("alertCancel");
        QVERIFY(!model->pending());
        QVERIFY(!view->shows("retentionAlert"));
        QVERIFY(!f->defaults->contains("meetingRetention"));
        QCOMPARE(f->library->meetings().size(), 4);
        QVERIFY(f->sent.isEmpty());

        model->choose("days30");
        view->click("alertDestructive");
        QVERIFY(!model->pending());
        QCOMPARE(f->defaults->stringValue("meetingRetention"), std::optional<QString>("days30"));
        QCOMPARE(ids(), QStringList{recent});
        QVERIFY(f->logged("meetings past retention removed: 3"));
        QCOMPARE(model->retentionLabel(), QString("30일 보관"));
        QCOMPARE(f->sent, QStringList{"setting_changed setting=meeting_retention value=30d"});

        // A period that deletes nothing now is stored without a question.
        model->choose("days90");
        QVERIFY(!model->pending());
        QCOMPARE(f->defaults->stringValue("meetingRetention"), std::optional<QString>("days90"));
        QCOMPARE(f->sent.last(), QString("setting_changed setting=meeting_retention value=90d"));
    }

    // The period already shown does nothing, also "계속 보관" over a word nobody knows.
    void samePeriodDoesNothing() {
        f->savedMeeting(100);
        f->defaults->set("meetingRetention", "weekly");
        show();
        QCOMPARE(model->retentionLabel(), QString("계속 보관"));
        model->choose("forever");
        model->choose("Forever");  // not a period at all
        QCOMPARE(f->defaults->stringValue("meetingRetention"), std::optional<QString>("weekly"));
        QVERIFY(!model->pending());
        QVERIFY(f->sent.isEmpty());
        QCOMPARE(f->library->meetings().size(), 1);
    }

    // Notes and people send their events, the recording switch none; turning recording on
    // changes the retention row's text at once.
    void switches() {
        show();
        QCOMPARE(rowDesc("retentionRow"), QString("받아쓴 대화와 회의 정리를 이 컴퓨터에 저장해요."));
        view->click("recordToggle");
        QCOMPARE(f->defaults->boolValue("recordMeetings"), std::optional<bool>(true));
        QCOMPARE(rowDesc("retentionRow"), QString("받아쓴 대화와 회의 정리, 녹음을 이 컴퓨터에 저장해요."));
        view->click("notesToggle");
        view->click("peopleToggle");
        QCOMPARE(f->defaults->boolValue("meetingNotes"), std::optional<bool>(false));
        QCOMPARE(f->defaults->boolValue("rememberPeople"), std::optional<bool>(false));
        QCOMPARE(f->sent, (QStringList{"setting_changed setting=meeting_notes value=off",
                                       "setting_changed setting=remember_people value=off"}));
    }

    void copyNotice() {
        show();
        QQuickItem* button = view->find("copyNoticeButton");
        QVERIFY(view->texts(button).contains("복사"));
        view->click("copyNoticeButton");
        view->click("copyNoticeButton");
        QCOMPARE(f->copies, 2);
        QVERIFY(model->copied());
        QVERIFY(view->texts(button).contains("복사했어요"));
        QCOMPARE(model->notice(), AttendeeNotice::text());
    }

    // With nothing saved both rows are off; voice files alone make the forget row
    // available; a running meeting turns both off with its reason.
    void deleteRows() {
        show();
        QCOMPARE(rowDesc("deleteMeetingsRow"), QString("지울 회의 기록이 없어요."));
        QCOMPARE(rowDesc("forgetPeopleRow"), QString("기억한 참석자가 없어요."));
        QVERIFY(!view->find("deleteMeetingsRow")->isEnabled());
        QVERIFY(!view->find("forgetPeopleRow")->isEnabled());
        QCOMPARE(view->find("deleteMeetingsRow")->opacity(), 0.4);

        f->voiceFile(f->savedMeeting(3));
        f->savedMeeting(4);  // a change of the list looks at the vault's files afresh
        QCOMPARE(rowDesc("deleteMeetingsRow"), QString("이 컴퓨터에 저장한 회의 기록을 모두 지워요."));
        QCOMPARE(rowDesc("forgetPeopleRow"),
                 QString("회의 뒤에 이름을 붙일 수 있게 남겨 둔 특징이 있어요. 회의 기록에 붙인 이름은 그대로 남아요."));
        view->click("deleteMeetingsRow");
        view->click("forgetPeopleRow");
        view->click("sentInfoLink");
        QCOMPARE(view->root()->property("opened").toStringList(), (QStringList{"delete", "forget", "sent"}));

        f->startMeeting();
        QCOMPARE(rowDesc("deleteMeetingsRow"), QString("회의가 끝난 뒤에 지울 수 있어요."));
        QCOMPARE(rowDesc("forgetPeopleRow"), QString("회의가 끝난 뒤에 지울 수 있어요."));
        QVERIFY(!view->find("deleteMeetingsRow")->isEnabled());
        QVERIFY(!view->find("forgetPeopleRow")->isEnabled());
    }

    void forgetPeopleDesc_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("people");
        QTest::addColumn<QString>("desc");
        QTest::newRow("running") << true << true << 2 << "회의가 끝난 뒤에 지울 수 있어요.";
        QTest::newRow("nothing") << false << false << 0 << "기억한 참석자가 없어요.";
        QTest::newRow("voice files only") << false << true << 0
                                          << "회의 뒤에 이름을 붙일 수 있게 남겨 둔 특징이 있어요. 회의 기록에 붙인 이름은 그대로 남아요.";
        QTest::newRow("people") << false << true << 1234 << "1234명을 기억하고 있어요. 회의 기록에 붙인 이름은 그대로 남아요.";
    }
    void forgetPeopleDesc() {
        QFETCH(bool, running);
        QFETCH(bool, stored);
        QFETCH(int, people);
        QFETCH(QString, desc);
        QCOMPARE(PrivacyPageModel::forgetPeopleDescFor(running, stored, people), desc);
    }

    void retentionLabels() {
        QCOMPARE(PrivacyPageModel::labelOf(Retention::days30), QString("30일 보관"));
        QCOMPARE(PrivacyPageModel::labelOf(Retention::days90), QString("90일 보관"));
        QCOMPARE(PrivacyPageModel::labelOf(Retention::year), QString("1년 보관"));
        QCOMPARE(PrivacyPageModel::labelOf(Retention::forever), QString("계속 보관"));
    }
};

VELMO_TEST_CLASS(PrivacyPageTest)
#include "PrivacyPageTest.moc"
