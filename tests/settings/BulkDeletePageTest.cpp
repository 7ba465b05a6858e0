#include <QDir>
#include <QFile>
#include <QTest>

#include "meetingpage/window/MainSelection.h"
#include "settings/BulkDeleteModel.h"
#include "support/TestMain.h"
#include "SettingsPageView.h"

using namespace velmo;
using velmo::test::SettingsPagesFixture;
using velmo::test::SettingsPageView;

namespace {

const QString meetingsPage = QStringLiteral(R"(
    property SettingsContext ctx: null
    property MP.MainSelection sel: MP.MainSelection {}
    property int backs: 0
    DeleteMeetingsPage { objectName: "page"; width: parent.width; context: root.ctx; selection: root.sel; onBack: root.backs++ }
)");
const QString peoplePage = QStringLiteral(R"(
    property SettingsContext ctx: null
    property int backs: 0
    ForgetPeoplePage { objectName: "page"; width: parent.width; context: root.ctx; onBack: root.backs++ }
)");

}  // namespace

class BulkDeletePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsPagesFixture> f;
    std::unique_ptr<SettingsPageView> view;

    void show(const QString& page) {
        view = std::make_unique<SettingsPageView>(page);
        QVERIFY2(view->ok(), qPrintable(view->errors()));
        view->useContext(f->context.get());
    }
    int backs() const { return view->root()->property("backs").toInt(); }
    MainSelection* selection() const { return qvariant_cast<MainSelection*>(view->root()->property("sel")); }

private slots:
    void init() { f = std::make_unique<SettingsPagesFixture>(); }
    void cleanup() {
        view.reset();
        f.reset();
    }

    // Three meetings: the plain count, then everything goes, the selection is cleared,
    // the event is sent and the page goes back.
    void deleteMeetings() {
        const QString id = f->savedMeeting(1);
        f->savedMeeting(2);
        f->savedMeeting(3);
        f->voiceFile(id);
        show(meetingsPage);
        selection()->setId(id);
        const QStringList texts = view->texts();
        QVERIFY(texts.contains("회의 기록을 모두 지울까요?"));
        QVERIFY2(texts.contains("이 컴퓨터에 저장한 회의 3개의 받아쓴 대화와 정리가 사라져요. 되돌릴 수 없어요."),
                 qPrintable(texts.join('|')));
        QVERIFY(texts.contains("‹ 개인정보"));
        QVERIFY(!view->shows("failureText"));

        view->click("deleteAllButton");
        QCOMPARE(backs(), 1);
        QVERIFY(f->library->meetings().isEmpty());
        QVERIFY(QDir(f->dir.filePath("meetings")).entryList({"*.json"}, QDir::Files).isEmpty());
        QVERIFY(!f->vault->hasPrints(id));
        QVERIFY(!selection()->id().has_value());
        QCOMPARE(f->sent, QStringList{"data_cleared what=meetings"});
    }

    // A meeting's file the store cannot delete (a folder with something in it in the place
    // of its set-aside journal): the page stays with its failure text and the count of what
    // is left, and nothing is sent or cleared.
    void failedDeletionStays() {
        const QString id = f->savedMeeting(1);
        f->savedMeeting(2);
        QDir().mkpath(f->dir.filePath("meetings/" + id + ".journal.set-aside/inside"));
        show(meetingsPage);
        selection()->setId(id);
        view->click("deleteAllButton");
        QCOMPARE(backs(), 0);
        QVERIFY(view->shows("failureText"));
        QCOMPARE(view->text("failureText"), QString("일부 회의 기록을 지우지 못했어요. 다시 해 주세요."));
        QVERIFY(f->sent.isEmpty());
        QCOMPARE(selection()->id(), std::optional<QString>(id));
        const QString left = "이 컴퓨터에 저장한 회의 " + QString::number(f->library->meetings().size()) +
                             "개의 받아쓴 대화와 정리가 사라져요. 되돌릴 수 없어요.";
        QVERIFY(view->texts().contains(left));
    }

    // Nobody remembered, only a past meeting's voice file: the count says 0 and the
    // deletion still takes the file.
    void forgetPeople() {
        const QString id = f->savedMeeting(1);
        f->voiceFile(id);
        show(peoplePage);
        QVERIFY(view->texts().contains(
            "기억한 참석자 0명의 특징이 이 컴퓨터에서 사라져요. 회의 기록에 붙인 이름은 그대로 남아요. 되돌릴 수 없어요."));
        view->click("deleteAllButton");
        QCOMPARE(backs(), 1);
        QVERIFY(!f->vault->hasStoredData());
        QCOMPARE(f->library->meetings().size(), 1);  // the meeting and its names stay
        QCOMPARE(f->sent, QStringList{"data_cleared what=people"});
    }

    // A meeting that starts while the page is open turns "모두 지우기" off; "취소" stays.
    void runningMeetingRefuses() {
        f->savedMeeting(1);
        show(meetingsPage);
        QVERIFY(view->find("deleteAllButton")->isEnabled());
        f->startMeeting();
        QVERIFY(!view->find("deleteAllButton")->isEnabled());
        QCOMPARE(view->find("deleteAllButton")->opacity(), 0.4);
        const qsizetype before = f->library->meetings().size();
        view->click("deleteAllButton");
        QVERIFY(!view->pageModel<BulkDeleteModel>()->removeAll());
        QCOMPARE(f->library->meetings().size(), before);
        view->click("cancelButton");
        QCOMPARE(backs(), 1);
        QVERIFY(f->sent.filter("data_cleared").isEmpty());
    }

    void texts_data() {
        QTest::addColumn<bool>("people");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("failure");
        QTest::newRow("meetings") << false << "회의 기록을 모두 지울까요?" << "일부 회의 기록을 지우지 못했어요. 다시 해 주세요.";
        QTest::newRow("people") << true << "기억한 참석자를 모두 지울까요?" << "기억한 참석자를 지우지 못했어요. 다시 해 주세요.";
    }
    void texts() {
        QFETCH(bool, people);
        QFETCH(QString, title);
        QFETCH(QString, failure);
        QCOMPARE(BulkDeleteModel::titleFor(people), title);
        QCOMPARE(BulkDeleteModel::failureTextFor(people), failure);
    }
};

VELMO_TEST_CLASS(BulkDeletePageTest)
#include "BulkDeletePageTest.moc"
