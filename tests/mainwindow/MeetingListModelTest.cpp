// The meeting list over a meetings folder: searching, selecting, pinning, folds and the
// usage events it sends.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "analytics/Analytics.h"
#include "archive/records/MeetingJournal.h"
#include "archive/store/KeepFolder.h"
#include "mainwindow/MeetingListModel.h"
#include "meetingpage/window/MainCalendar.h"
#include "support/HeldDisk.h"
#include "support/PageFixture.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;
using test::PageFixture;
using Item = MeetingListLogic::Item;

namespace {

struct Setup {
    QTemporaryDir dir;
    PageFixture f;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.json")};
    MainSelection selection;
    QList<AnalyticsEvent> events;
    SavedMeeting today, old;
    std::unique_ptr<MeetingListModel> model;

    Setup() {
        Analytics::sink = [this](const AnalyticsEvent& e) { events.append(e); };
        today = f.base(1);
        today.title = QStringLiteral("오늘 회의");
        today.ledger = {PageFixture::entry("decision", "정함")};
        f.putWritten(today);
        old = f.base(24 * 400);
        old.title = QStringLiteral("작년 회의");
        f.putWritten(old);
        model = std::make_unique<MeetingListModel>(f.library.get(), &selection, &defaults, &f.clock);
    }
    ~Setup() { Analytics::sink = nullptr; }

    QStringList rows() const {
        QStringList out;
        for (const Item& it : model->items())
            if (it.kind == Item::Kind::row && !it.collapsed)
                out.append(it.id);
        return out;
    }
    std::optional<QString> emptyLine() const {
        for (const Item& it : model->items())
            if (it.kind == Item::Kind::empty)
                return it.title;
        return std::nullopt;
    }
};

}  // namespace

class MeetingListModelTest : public QObject {
    Q_OBJECT
private slots:
    void searchCollapses() {
        Setup s;
        QCOMPARE(s.rows(), QStringList{s.today.id});  // last year's group is folded
        s.selection.setQuery(QStringLiteral("작년"));
        QCOMPARE(s.rows(), QStringList{s.old.id});
        QCOMPARE(s.emptyLine(), std::nullopt);
        s.selection.setQuery(QStringLiteral("없는 회의"));
        QCOMPARE(s.rows(), QStringList{});
        QCOMPARE(s.emptyLine(), std::optional<QString>("찾는 회의가 없어요."));
        // The collapsed rows and headers keep their places.
        QVERIFY(s.model->rowCount() >= 4);
    }

    void selectingAnOldMeetingOpensItsGroup() {
        Setup s;
        s.selection.setId(s.old.id);
        QCOMPARE(s.rows(), (QStringList{s.today.id, s.old.id}));
        QCOMPARE(s.model->items().at(s.model->selectedIndex()).id, s.old.id);
    }

    void openingReportsOnlyANewMeeting() {
        Setup s;
        s.model->open(s.today.id);
        s.model->open(s.today.id);  // already selected
        s.model->setLive(s.old.id, std::nullopt);
        s.model->open(s.old.id);  // the live meeting
        QCOMPARE(s.events, (QList<AnalyticsEvent>{AnalyticsEvent::meetingNotesOpened(ANotesFrom::list, true)}));
        QCOMPARE(s.selection.id(), std::optional(s.old.id));
    }

    // The live row follows a pause as it comes: its line and its dot are told, the rows
    // stay (no reset), and going on it listens again.
    void theLiveRowFollowsAPause() {
        Setup s;
        s.model->setLive(s.today.id, std::nullopt);
        const auto& items = s.model->items();
        const int row = int(std::find_if(items.cbegin(), items.cend(), [&](const Item& it) { return it.id == s.today.id; }) -
                            items.cbegin());
        const QModelIndex at = s.model->index(row);
        QCOMPARE(at.data(MeetingListModel::LineRole).toString(), QString("듣는 중이에요"));
        QVERIFY(!at.data(MeetingListModel::PausedRole).toBool());
        QSignalSpy told(s.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(s.model.get(), &QAbstractItemModel::modelReset);
        s.model->setLive(s.today.id, std::nullopt, true);
        QCOMPARE(at.data(MeetingListModel::LineRole).toString(), QString("일시정지"));
        QVERIFY(at.data(MeetingListModel::PausedRole).toBool());
        QCOMPARE(told.size(), 1);
        QCOMPARE(reset.size(), 0);
        s.model->setLive(s.today.id, std::nullopt, false);
        QCOMPARE(at.data(MeetingListModel::LineRole).toString(), QString("듣는 중이에요"));
        QVERIFY(!at.data(MeetingListModel::PausedRole).toBool());
    }

    // An ended meeting kept only where a restart loses it says so on its row, in the
    // warning colour, until its file is written.
    void anEndedMeetingKeptForNowSaysSoOnItsRow() {
        Setup s;
        const auto row = [&] {
            const auto& items = s.model->items();
            const auto it = std::find_if(items.cbegin(), items.cend(), [&](const Item& i) { return i.id == s.today.id; });
            return s.model->index(int(it - items.cbegin()));
        };
        QCOMPARE(row().data(MeetingListModel::LineRole).toString(), QString());
        QVERIFY(!row().data(MeetingListModel::WarnRole).toBool());
        s.f.putKeptForNow(s.today);
        QVERIFY(s.f.library->isKeptForNow(s.today.id));
        QCOMPARE(row().data(MeetingListModel::LineRole).toString(),
                 QString("회의를 디스크에 저장하지 못해 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요"));
        QVERIFY(row().data(MeetingListModel::WarnRole).toBool());
        // Written at last.
        QVERIFY(QDir().rmdir(s.f.path(s.today.id + ".json")));
        // Tried again on the writer: saved once it is told.
        QVERIFY(!s.f.library->saveUnsaved());
        QVERIFY(test::waitUntil([&] { return !s.f.library->hasUnsaved(); }));
        QCOMPARE(row().data(MeetingListModel::LineRole).toString(), QString());
        QVERIFY(!row().data(MeetingListModel::WarnRole).toBool());
    }

    // Meetings a restart took are named under "지금" until the notice is read.
    void meetingsARestartTookStayNamedUntilRead() {
        Setup s;
        const QString gone = QStringLiteral("20260101-090000");
        QFile mark(s.f.library->store().keptForNowMarkPath(gone));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.close();
        const auto lost = [&]() -> std::optional<QString> {
            for (const Item& it : s.model->items())
                if (it.kind == Item::Kind::lost)
                    return it.title;
            return std::nullopt;
        };
        QCOMPARE(lost(), std::nullopt);
        // No journal to fold: the recovery is done when this returns.
        s.f.library->recoverUnfinished(180, s.f.clock.now());
        QVERIFY(test::waitUntil([&] { return !s.f.library->isRecovering(); }));
        QVERIFY(lost());
        QVERIFY2(lost()->contains("1월 1일"), qPrintable(*lost()));
        s.model->readLost();
        QCOMPARE(lost(), std::nullopt);
        // The mark goes on the keeps' thread, off the main thread.
        QVERIFY(test::waitUntil([&] { return !QFileInfo::exists(mark.fileName()); }));
    }

    // A listed meeting whose last changes no keep took at the quit (its mark in the keep
    // names a later revision than its record holds) is named under "지금", the card's
    // heading saying so, until the notice is read; its mark goes then.
    void aMeetingWhoseLastChangesWereNotKeptIsNamedUntilRead() {
        Setup s;
        const QString keep = s.dir.path() + QStringLiteral("/state/kept");
        QVERIFY(KeepFolder(keep).markNotKept(s.today.id, s.f.library->find(s.today.id)->revision.value + 1));
        s.f.library->setKeep(keep);
        s.f.library->recoverUnfinished(180, s.f.clock.now());
        QVERIFY(test::waitUntil([&] { return !s.f.library->isRecovering(); }));
        const auto card = [&]() -> std::optional<int> {
            for (int row = 0; row < s.model->rowCount(); ++row)
                if (s.model->items().at(row).kind == Item::Kind::lost)
                    return row;
            return std::nullopt;
        };
        QVERIFY(card());
        const QModelIndex at = s.model->index(*card());
        QCOMPARE(at.data(MeetingListModel::HeadingRole).toString(), QStringLiteral("마지막 변경이 저장되지 않았어요"));
        const QString text = at.data(MeetingListModel::TitleRole).toString();
        QVERIFY2(text.contains(QStringLiteral("(그 전까지 저장된 내용은 목록에 있어요)")), qPrintable(text));
        s.model->readLost();
        QCOMPARE(card(), std::nullopt);
        QVERIFY(test::waitUntil([&] { return s.f.library->keepsPending() == 0; }));
        QVERIFY(KeepFolder(keep).notKept().isEmpty());
    }

    // A copy a restart took from a meeting that is listed: named under "지금" only when it
    // held talk the meeting's file did not (its lines mark); one whose every line was on
    // the disk lost nothing, and no card says it did.
    void aListedCopyARestartTookIsNamedOnlyWhenTalkWasLost_data() {
        QTest::addColumn<bool>("linesMark");
        QTest::addColumn<bool>("named");
        QTest::newRow("talk only the copy held") << true << true;
        QTest::newRow("every line on the disk") << false << false;
    }
    void aListedCopyARestartTookIsNamedOnlyWhenTalkWasLost() {
        QFETCH(bool, linesMark);
        QFETCH(bool, named);
        Setup s;
        const MeetingStore store = s.f.library->store();
        QStringList marks{store.keptForNowMarkPath(s.today.id)};
        if (linesMark)
            marks.append(store.linesForNowMarkPath(s.today.id));
        for (const QString& path : marks) {
            QFile mark(path);
            QVERIFY(mark.open(QIODevice::WriteOnly));
        }
        test::LogWatch log;
        s.f.library->recoverUnfinished(180, s.f.clock.now());
        QVERIFY(test::waitUntil([&] { return !s.f.library->isRecovering(); }));
        std::optional<QString> card;
        for (const Item& it : s.model->items())
            if (it.kind == Item::Kind::lost)
                card = it.title;
        QCOMPARE(card.has_value(), named);
        if (card)
            QVERIFY2(card->contains(QStringLiteral("(저장된 부분은 목록에 있어요)")), qPrintable(*card));
        else
            QCOMPARE(log.countStarting("meeting copy lost at a restart, every line on disk: " + s.today.id), 1);
        // Unnamed, its mark has served at once; named, it stays until read.
        QCOMPARE(QFileInfo::exists(store.keptForNowMarkPath(s.today.id)), named);
    }

    // A meeting a crash cut off, its journal being folded by the launch's repair: its row
    // reads as being put in order, not as running for hundreds of minutes and writing its
    // notes; once repaired, it reads as the closed meeting it now is.
    void aMeetingBeingRepairedReadsAsPutInOrder() {
        Setup s;
        SavedMeeting crashed = s.f.base(15);
        crashed.title = QStringLiteral("끊긴 회의");
        crashed.end.reset();
        crashed.notes = SavedMeeting::Notes::waiting;
        s.f.putWritten(crashed);
        QFile journal(s.f.path(crashed.id + QStringLiteral(".journal")));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(MeetingJournal::header(crashed.id));
        journal.close();
        const auto row = [&] {
            for (int i = 0; i < s.model->rowCount(); ++i)
                if (s.model->items()[i].id == crashed.id)
                    return s.model->index(i);
            return QModelIndex();
        };
        QVERIFY(row().isValid());
        QVERIFY(row().data(MeetingListModel::MetaRole).toString().endsWith(QStringLiteral("분째")));

        QSignalSpy recovered(s.f.library.get(), &MeetingLibrary::recovered);
        s.f.library->recoverUnfinished(180, s.f.clock.now());
        // The fold runs on a worker and ends on this thread: until then, the repair is on.
        QVERIFY(s.f.library->isRepairing(crashed.id));
        QCOMPARE(row().data(MeetingListModel::LineRole).toString(), QStringLiteral("지난 회의를 정리하고 있어요"));
        const QString meta = row().data(MeetingListModel::MetaRole).toString();
        QVERIFY2(!meta.contains(QStringLiteral("분째")), qPrintable(meta));
        QVERIFY(!s.f.library->isRepairing(s.today.id));

        QVERIFY(recovered.wait(60'000));
        QVERIFY(!s.f.library->isRepairing(crashed.id));
        QVERIFY(row().isValid());
        QVERIFY(row().data(MeetingListModel::LineRole).toString() != QStringLiteral("지난 회의를 정리하고 있어요"));
        QVERIFY(!row().data(MeetingListModel::MetaRole).toString().contains(QStringLiteral("분째")));
    }

    // A meeting that runs leads the list before the library has it (nothing heard yet, no
    // recording kept): the list said "회의가 끝나면 여기에 쌓여요." with no row for it, the
    // first meeting ever included. Once the library has it, it is still listed once.
    void theLiveMeetingLeadsBeforeTheLibraryHasIt() {
        Setup s;
        SavedMeeting live = s.f.base(0.1);
        live.end.reset();
        live.id = QStringLiteral("20990101-000000");
        s.model->setLiveMeeting(live);
        s.model->setLive(live.id, std::nullopt);
        QCOMPARE(s.rows(), (QStringList{live.id, s.today.id}));
        QCOMPARE(s.emptyLine(), std::nullopt);
        s.f.putWritten(live);
        s.model->setLive(live.id, std::nullopt);
        QCOMPARE(s.rows(), (QStringList{live.id, s.today.id}));

        PageFixture none;
        MeetingListModel first(none.library.get(), &s.selection, &s.defaults, &none.clock);
        first.setLiveMeeting(live);
        first.setLive(live.id, std::nullopt);
        QStringList shown;
        for (const Item& it : first.items())
            if (it.kind == Item::Kind::row && !it.collapsed)
                shown.append(it.id);
        QCOMPARE(shown, QStringList{live.id});
        // Its row reads as the live meeting: its title and its line.
        const auto row = std::find_if(first.items().cbegin(), first.items().cend(),
                                      [&](const Item& it) { return it.id == live.id; });
        const QModelIndex at = first.index(int(row - first.items().cbegin()));
        QCOMPARE(at.data(MeetingListModel::TitleRole).toString(), live.displayTitle(MainCalendar::shared()));
        QCOMPARE(at.data(MeetingListModel::LineRole).toString(), QString("듣는 중이에요"));
        // And what changes in it is told, as for a meeting the library has.
        QSignalSpy told(&first, &QAbstractItemModel::dataChanged);
        first.setLive(live.id, std::nullopt, true);
        QCOMPARE(at.data(MeetingListModel::LineRole).toString(), QString("일시정지"));
        QCOMPARE(told.size(), 1);
        QVERIFY(told.at(0).at(2).value<QList<int>>().contains(MeetingListModel::LineRole));
        QVERIFY(std::none_of(first.items().cbegin(), first.items().cend(),
                             [](const Item& it) { return it.kind == Item::Kind::empty; }));
    }

    void pinningWritesTheFile() {
        Setup s;
        s.model->togglePin(s.old.id);
        QCOMPARE(s.f.library->find(s.old.id)->pinned, std::optional(true));
        QCOMPARE(s.model->items().at(3).kind, Item::Kind::pinHeader);
        s.model->togglePin(s.old.id);
        QCOMPARE(s.f.library->find(s.old.id)->pinned, std::nullopt);
        QCOMPARE(s.events, (QList<AnalyticsEvent>{AnalyticsEvent::meetingPinned(true), AnalyticsEvent::meetingPinned(false)}));
        const MeetingStore store(s.f.meetingsDir());
        // Both pins take their turn on the writer; a busy disk may take seconds to sync them.
        QVERIFY(test::waitUntil([&] { return s.f.library->writesPending() == 0; }, 60'000));
        QVERIFY(!MeetingStore::readMeeting(store.jsonPath(s.old.id), nullptr).value_or(SavedMeeting{}).pinned.has_value());
        QFile file(store.jsonPath(s.old.id));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("\"pinned\""));
    }

    // The pin shows at once while the disk holds its write's sync; the main thread runs on.
    void aPinOnASlowDiskHoldsNoThread() {
        Setup s;
        test::HeldDisk disk(s.f.meetingsDir());
        disk.hold();
        s.model->togglePin(s.old.id);
        QCOMPARE(s.f.library->find(s.old.id)->pinned, std::optional(true));
        QVERIFY2(test::ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held the pin's sync");
        disk.release();
        const MeetingStore store(s.f.meetingsDir());
        QVERIFY(test::waitUntil([&] { return s.f.library->writesPending() == 0; }));
        QCOMPARE(MeetingStore::readMeeting(store.jsonPath(s.old.id), nullptr).value_or(SavedMeeting{}).pinned,
                 std::optional(true));
    }

    void pinsOpenIsRemembered() {
        Setup s;
        s.model->togglePins();
        QCOMPARE(s.defaults.boolValue(MeetingListModel::pinsOpenKey), std::optional(false));
        MeetingListModel again(s.f.library.get(), &s.selection, &s.defaults, &s.f.clock);
        QVERIFY(!again.pinsOpen());
    }

    void collectedOpenedOnlyOnAChange() {
        Setup s;
        s.model->openView(QStringLiteral("decisions"));
        s.model->openView(QStringLiteral("decisions"));
        QCOMPARE(s.events, (QList<AnalyticsEvent>{AnalyticsEvent::collectedOpened(ASideView::decisions, 1)}));
        QCOMPARE(s.selection.view(), std::optional(SideView::decisions));
        QCOMPARE(s.model->selectedIndex(), 1);  // the side view holds the highlight
    }
};

VELMO_TEST_CLASS(MeetingListModelTest)
#include "MeetingListModelTest.moc"
