// The meeting page loaded offscreen over a folder of saved meetings written through the
// real library: what it shows, in which order, and what its controls change on disk.
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QSignalSpy>
#include <QInputMethodEvent>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <sys/stat.h>

#include "analytics/Analytics.h"
#include "archive/records/MeetingJournal.h"
#include "design/TextScale.h"
#include "design/Theme.h"
#include "meetingpage/MeetingPageTypes.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/page/PageText.h"
#include "meetingpage/transcript/TurnParts.h"
#include "platform/Clipboard.h"
#include "platform/FileModes.h"
#include "platform/FileWriter.h"
#include "platform/Log.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "PlaybackFixtures.h"
#include "support/MeetingFixture.h"
#include "support/PageFixture.h"
#include "support/QuickStage.h"
#include "support/SaveDialog.h"
#include "support/SmallDisk.h"
#include "support/TaskTestUtil.h"
#include "support/HeldDisk.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// One page in an offscreen window, tall enough that every row of the list is made.
class PageView : public QuickStage {
public:
    explicit PageView(MeetingPageModel* model, QSize size = QSize(900, 3000))
        : QuickStage(document(), {{"page", QVariant::fromValue(model)}}, size) {}

    // The object named `name`: an item of the page (lists' rows included) or, failing
    // that, any object below the root (a menu entry, a dialog).
    template <typename T = QQuickItem>
    T* find(const QString& name) const {
        const QList<QQuickItem*> found = itemsNamed(name);
        if (!found.isEmpty())
            if (T* t = qobject_cast<T*>(found.first()))
                return t;
        return root()->findChild<T*>(name);
    }
    QList<QQuickItem*> items(const QString& name, QQuickItem* from = nullptr) const { return itemsNamed(name, from); }
    // Every visible text on the page, top to bottom, left to right.
    QStringList texts() {
        settle();
        struct Piece {
            QPointF at;
            QString text;
        };
        QList<Piece> pieces;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible() || item->opacity() == 0)
                return;
            const QByteArray type = item->metaObject()->className();
            if ((type.startsWith("QQuickText") && !type.startsWith("QQuickTextField")) || type.contains("Text_QML")) {
                const QString t = item->property("text").toString();
                if (!t.isEmpty())
                    pieces.append({item->mapToScene(QPointF(0, 0)), t});
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(root());
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
            return qRound(a.at.y()) != qRound(b.at.y()) ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
        });
        QStringList out;
        for (const Piece& p : pieces)
            out.append(p.text);
        return out;
    }
    void settle() {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    void click(QQuickItem* item, QPointF offset = QPointF(-1, -1)) {
        const QPointF local = offset.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : offset;
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
        settle();
    }
    // Presses a control that lives in a popup (a menu entry, a dialog button), below
    // `within` when given.
    void press(const QString& name, QObject* within = nullptr) {
        QObject* o = (within ? within : root())->findChild<QObject*>(name);
        QVERIFY2(o, qPrintable(name));
        // A menu entry is triggered, a button clicked: what a press of either ends in.
        const bool entry = QByteArray(o->metaObject()->className()).contains("MenuItem");
        QVERIFY(QMetaObject::invokeMethod(o, entry ? "triggered" : "clicked"));
        settle();
    }

private:
    static QString document() {
        registerMeetingPageTypes();
        return QStringLiteral("import QtQuick\nimport Velmo.MeetingPage\nMeetingPage {}\n");
    }
};

// A page model over the fixture's library, on its clock and in its calendar.
struct SavedPage {
    PageFixture f;
    MainSelection selection;
    MeetingPageModel model;
    std::vector<AnalyticsEvent> events;
    ScopedRecordingClipboard clip;
    ScopedRecordingUrlOpener opener;
    QStringList rewrites;

    SavedPage() {
        Analytics::sink = [this](const AnalyticsEvent& e) { events.push_back(e); };
        model.setClock(&f.clock);
        model.setCalendar(PageFixture::calendar());
        model.setLibrary(f.library.get());
        model.setSelection(&selection);
        MainActions actions;
        actions.rewriteNotes = [this](const QString& id) { rewrites.append(id); };
        model.setActions(actions);
    }
    ~SavedPage() { Analytics::sink = nullptr; }
    void open(const SavedMeeting& m) {
        QStringList ids;
        for (const SavedMeeting& x : f.library->meetings())
            ids.append(x.id);
        model.setIds(ids);
        selection.setId(m.id);
        model.setMeetingId(m.id);
    }
    // The meeting's file once the meetings folder's writer has told every write handed to it.
    QJsonObject file(const QString& id) const {
        waitUntil([&] { return f.library->writesPending() == 0; });
        QFile in(f.path(id + ".json"));
        in.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(in.readAll()).object();
    }
    template <typename P>
    int count() const {
        return int(std::count_if(events.begin(), events.end(), [](const AnalyticsEvent& e) { return e.as<P>() != nullptr; }));
    }
};

// A page model over a library whose meetings folder is a small disk of its own (mounting
// needs root: check `mounted()`).
struct DiskPage {
    QTemporaryDir tmp;
    std::optional<SmallDisk> disk;
    std::unique_ptr<PageFixture> f;
    MainSelection selection;
    MeetingPageModel model;

    explicit DiskPage(int kilobytes) {
        QDir().mkpath(tmp.filePath("meetings"));
        disk.emplace(tmp.filePath("meetings"), kilobytes);
        f = std::make_unique<PageFixture>(tmp.path());
        model.setClock(&f->clock);
        model.setLibrary(f->library.get());
        model.setSelection(&selection);
    }
    bool mounted() const { return disk->mounted(); }
    void open(const QStringList& ids, const QString& id) {
        model.setIds(ids);
        selection.setId(id);
        model.setMeetingId(id);
    }
};

// The log lines written while it lives.
using velmo::test::LogWatch;

// Whether `needles` appear in `hay` in this order (not necessarily next to each other).
bool inOrder(const QStringList& hay, const QStringList& needles) {
    qsizetype from = 0;
    for (const QString& n : needles) {
        from = hay.indexOf(n, from);
        if (from < 0)
            return false;
        ++from;
    }
    return true;
}

}  // namespace

class MeetingPageViewTest : public QObject {
    Q_OBJECT
private slots:
    void savedPageSectionsInOrder() {
        SavedPage p;
        const SavedMeeting m = p.f.questions();
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        const QStringList t = v.texts();
        QVERIFY2(inOrder(t, {m.header(PageFixture::calendar(), p.f.clock.now()), "AI 작성", "검색 품질 회의", "요약",
                             "검색 지표를 주간으로 봐요.", "Velmo의 답", "3", "상대 · 오후 4:04",
                             "색인은 얼마나 자주 새로 고쳐요?", "직접 물음 · 오후 4:09", "배포 스크립트는 어디 있어요?",
                             "연결하면 답할 질문", "2",
                             "찾을 자료가 아직 없을 때 나온 질문이에요. 연결이나 첫 동기화가 끝나면 이 질문들로 다시 찾아서 여기에 답을 채워요.",
                             "로그는 어디에 쌓여요?", "고객 문의 분류 기준이 있나요?", "문서로 남길 질문", "2", "목록 복사",
                             "답을 못 찾았거나 여러 곳에 흩어져 있던 질문이에요. 문서로 남겨 두면 다음에 찾을 수 있어요.",
                             "릴리스 노트는 누가 써요?", "장애 등급 기준은요?"}),
                 qPrintable(t.join(" | ")));
        // Cards without an answer: no answer line, no status; cited chips full, others dim.
        QVERIFY(!t.contains("찾지 못했어요"));
        auto* answer = v.find("answer:q-answer");
        QVERIFY(answer);
        // The answer with its citations as raised numbers, the marks no longer as typed.
        const QString shown = v.items("answerText", answer).value(0)->property("shown").toString();
        QVERIFY2(shown.startsWith("색인은 30분마다 확인하고") && !shown.contains("[1]") && shown.contains(QChar(0x2009)),
                 qPrintable(shown));
        auto chip = [&](int n) { return v.items("chip" + QString::number(n), answer).value(0); };
        QCOMPARE(chip(0)->opacity(), 1.0);
        QCOMPARE(chip(1)->opacity(), 1.0);
        QCOMPARE(chip(2)->opacity(), 0.5);
        // A chip opens its card through the card actions.
        v.click(chip(1));
        QCOMPARE(p.opener->opened, QList<QUrl>{QUrl("https://example.com/sync.md")});
    }

    // A meeting kept for what it holds without a line shows it: its question and answer,
    // or the stretches Velmo heard but could not transcribe, with why, and no recording to
    // play them from.
    void pagesOfMeetingsWithoutLines() {
        SavedPage p;
        const SavedMeeting asked = p.f.questionOnly();
        const SavedMeeting heard = p.f.unheardOnly();
        p.open(asked);
        {
            PageView v(&p.model);
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            const QStringList t = v.texts();
            QVERIFY2(inOrder(t, {"배포 일정 확인", "Velmo의 답", "배포 스크립트는 어디 있어요?"}), qPrintable(t.join(" | ")));
            QVERIFY(!v.find("transcriptHeading"));
        }
        p.open(heard);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QTRY_VERIFY(v.find("headingNote"));
        const QStringList t = v.texts();
        const QString note = "설정 → 계정에서 로그인해 주세요 · 녹음하지 않은 회의예요";
        QVERIFY2(inOrder(t, {"대화 기록", note, "받아쓰지 못한 부분 · 3초", "받아쓰지 못한 부분 · 2초",
                             "받아쓰지 못한 부분 · 1분 3초"}),
                 qPrintable(t.join(" | ")));
        QCOMPARE(v.find("headingNote")->property("text").toString(), note);
        // Nothing to play: a row neither lights up nor plays.
        QQuickItem* row = v.find("unheard 1500");
        QVERIFY(row);
        v.hover(row);
        v.settle();
        QCOMPARE(row->property("hover").toBool(), false);
        v.click(row);
        QVERIFY(!p.model.playback());
    }

    // A meeting that was not recorded and whose key stopped working half-way: the heading
    // says why the rest went unheard beside the recording note, on one line where there is
    // room and wrapped beside the title where there is not.
    void headingSaysWhyBesideTheRecordingNote() {
        SavedPage p;
        SavedMeeting m = p.f.base(2, 5);
        m.transcript = {PageFixture::line(m, 1, "먼저 배포 일정을 볼게요.")};
        m.unheard = QList<AudioSpan>{{60000, 90000}};
        m.unheardReason = QStringLiteral("AI 키를 저장해 주세요");
        p.f.putWritten(m);
        p.open(m);
        for (const int width : {900, 420}) {
            PageView v(&p.model, QSize(width, 1200));
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            QTRY_VERIFY(v.find("headingNote"));
            QQuickItem* note = v.find("headingNote");
            QTRY_COMPARE(note->property("text").toString(), QString("AI 키를 저장해 주세요 · 녹음하지 않은 회의예요"));
            v.settle();
            QVERIFY(note->isVisible());
            // Inside the column, right of the heading's title.
            QQuickItem* heading = v.find("transcriptHeading");
            const QRectF box = note->mapRectToItem(heading, QRectF(0, 0, note->width(), note->height()));
            QVERIFY2(box.left() >= 60 && box.right() <= heading->width() + 1,
                     qPrintable(QString("%1: %2..%3 of %4").arg(width).arg(box.left()).arg(box.right()).arg(heading->width())));
        }
    }

    // At the largest text size a page narrowed and widened again lays out its wrapping
    // texts (the heading's note, a long title) in one pass: no binding loop is reported.
    void resizingAtTheLargestTextWarnsOfNothing() {
        QTemporaryDir dir;
        UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
        TextScale* scale = TextScale::create(nullptr, nullptr);
        scale->follow(&defaults);
        defaults.set(TextScale::key, 1.6);
        const auto restore = qScopeGuard([&] { scale->follow(nullptr); });
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        SavedPage p;
        SavedMeeting m = p.f.base(2, 5);
        m.title = QStringLiteral("분기별 결제 서비스 장애 회고와 다음 배포 일정에 대한 긴 논의");
        m.transcript = {PageFixture::line(m, 1, "먼저 배포 일정을 볼게요.")};
        m.unheard = QList<AudioSpan>{{60000, 90000}};
        m.unheardReason = QStringLiteral("AI 키를 저장해 주세요");
        p.f.putWritten(m);
        p.open(m);
        PageView v(&p.model, QSize(900, 1200));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QTRY_VERIFY(v.find("headingNote"));
        QQuickItem* note = v.find("headingNote");
        for (const int width : {900, 760, 640, 560, 480, 420, 380, 560, 900}) {
            v.window()->resize(width, 1200);
            v.root()->setWidth(width);
            v.settle();
            QVERIFY(note->isVisible());
            // The note stays inside the heading, beside its title.
            QQuickItem* heading = v.find("transcriptHeading");
            const QRectF box = note->mapRectToItem(heading, QRectF(0, 0, note->width(), note->height()));
            QVERIFY2(box.right() <= heading->width() + 1,
                     qPrintable(QString("%1: %2..%3 of %4").arg(width).arg(box.left()).arg(box.right()).arg(heading->width())));
        }
    }

    // Sound the disk had no room for is silence in the recording, but its lines were
    // transcribed: the heading says why nothing plays there, and no stretch claims to be
    // untranscribed.
    void soundLeftOutOfTheRecordingIsNoUntranscribedStretch() {
        SavedPage p;
        SavedMeeting m = p.f.withRecording();
        m.unheardReason = QStringLiteral("디스크 공간이 부족해 일부가 녹음되지 않았어요");
        p.f.putWritten(m);
        p.open(m);
        PageView v(&p.model, QSize(900, 1200));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QTRY_VERIFY(v.find("headingNote"));
        QTRY_COMPARE(v.find("headingNote")->property("text").toString(), m.unheardReason.value());
        QVERIFY(!v.texts().join('|').contains("받아쓰지 못한 부분"));
    }

    // A library read from the folder lists meetings without their lines: the page reads
    // them from the file, and keeps showing them while the meeting changes.
    void linesLeftInTheFileAreReadForThePage() {
        SavedPage p;
        SavedMeeting m = p.f.base(2);
        TranscriptLine first = PageFixture::line(m, 1, "첫 줄이에요.");
        first.voice = "화자 1";
        m.transcript = {first, PageFixture::line(m, 2, "둘째 줄이에요.")};
        p.f.putWritten(m);
        MeetingLibrary listed(MeetingStore(p.f.meetingsDir()), p.f.vault.get());
        QTRY_VERIFY(listed.isLoaded());
        QCOMPARE(listed.find(m.id)->linesOnDisk, 2);
        p.model.setLibrary(&listed);
        p.open(m);
        QTRY_VERIFY(p.model.meeting() && p.model.meeting()->transcript.size() == 2);
        QVERIFY(p.model.meeting() == std::optional(m));
        QVERIFY(p.model.hasPeople());
        QVERIFY(p.model.markdown().contains("화자 1"));

        // The change is made where its lines are read back, on the library's writer: the
        // page shows it once made there.
        listed.update(m.id, [](SavedMeeting& x) { x.title = "새 제목"; });
        QCOMPARE(p.model.meeting()->transcript.size(), 2);  // not emptied while made
        QTRY_COMPARE(p.model.title(), QString("새 제목"));
        QCOMPARE(p.model.meeting()->transcript.size(), 2);  // not emptied while read again
        QTRY_COMPARE(p.model.meeting()->title, std::optional<QString>("새 제목"));
        QVERIFY(p.model.meeting()->linesOnDisk == 0 && p.model.meeting()->transcript == m.transcript);
        // A line's text changed, which leaves the listed record as it was: read again too.
        listed.update(m.id, [](SavedMeeting& x) { x.transcript[1].text = "고친 줄이에요."; });
        QTRY_COMPARE(p.model.meeting()->transcript.at(1).text, QString("고친 줄이에요."));
        p.model.setLibrary(nullptr);
    }

    // One voice speaking for hours is one turn: the page shows it in rows of a bounded text,
    // each laid out as its delegate is made, so no delegate costs more for a long monologue;
    // the speaker shows once, at the turn's top. While its lines are read and its rows made,
    // the page says the transcript is coming where it will be.
    void aLongTurnIsLaidOutARowAtATime() {
        SavedPage p;
        SavedMeeting m = p.f.base(2);
        for (int i = 1; i <= 3000; ++i) {
            TranscriptLine l = PageFixture::line(m, i, QStringLiteral("오늘은 %1번째 이야기를 이어서 해 볼게요").arg(i));
            l.voice = "화자 1";
            m.transcript.append(l);
        }
        p.f.putWritten(m);
        MeetingLibrary listed(MeetingStore(p.f.meetingsDir()), p.f.vault.get());
        QTRY_VERIFY(listed.isLoaded());
        p.model.setLibrary(&listed);
        p.model.setRowsPerStep(50);
        PageView view(&p.model, QSize(900, 1400));
        auto* list = view.find("pageList");
        QVERIFY(list);
        // The page as it stands before the loop turns: the lines are still in the file.
        p.open(m);
        QVERIFY(!p.model.complete());
        QMetaObject::invokeMethod(list, "forceLayout");
        QQuickItem* coming = view.find("transcriptLoadingText");
        QVERIFY(coming && coming->isVisible());
        QCOMPARE(coming->property("text").toString(), QString("대화 내용을 불러오고 있어요"));
        QTRY_VERIFY_WITH_TIMEOUT(p.model.complete() && p.model.meeting() && !p.model.meeting()->transcript.isEmpty(),
                                 kPatienceMs);
        view.settle();
        for (QQuickItem* gone : view.items("transcriptLoadingText"))
            QVERIFY(!gone->isVisible() || !gone->parentItem() || !gone->parentItem()->isVisible());
        int texts = 0;
        int names = 0;
        // From the top, then from the bottom.
        for (bool end : {false, true}) {
            if (end)
                QMetaObject::invokeMethod(list, "positionViewAtEnd");
            view.settle();
            for (QQuickItem* t : view.items("turnText")) {
                ++texts;
                QVERIFY2(t->property("text").toString().size() <= TurnParts::limit,
                         qPrintable(QString::number(t->property("text").toString().size())));
            }
            for (QQuickItem* n : view.items("turnName"))
                names += n->isVisible() && !end ? 1 : 0;
        }
        QVERIFY(texts > 2);
        QCOMPARE(names, 1);
        QCOMPARE(view.texts().count("화자 1"), 0);  // the top is out of sight at the end
        p.model.setLibrary(nullptr);
    }

    // A long turn is one paragraph shown in rows: a drag from one row into the next goes on
    // selecting there (the row between shows whole), Ctrl+C copies the turn's own text from
    // the press to the release, spaces at the cuts included, and the rows flow as one
    // paragraph: the next row's first line stands one line below the last, at the same left
    // edge, with no gap a new paragraph would leave.
    void aLongTurnIsSelectedAndCopiedAcrossItsRows() {
        SavedPage p;
        SavedMeeting m = p.f.base(2);
        QStringList lines;
        for (int i = 1; i <= 400; ++i) {
            lines.append(QStringLiteral("오늘은 %1번째 이야기를 이어서 해 볼게요").arg(i));
            TranscriptLine l = PageFixture::line(m, i, lines.last());
            l.voice = "화자 1";
            m.transcript.append(l);
        }
        p.f.putWritten(m);
        PageView view(&p.model, QSize(900, 3000));
        p.open(m);
        QTRY_VERIFY(p.model.complete());
        view.settle();
        QList<QQuickItem*> rows = view.items("turnText");
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QVERIFY2(rows.size() >= 3, qPrintable(QString::number(rows.size())));
        // Each row's place in the turn's text.
        const QString whole = lines.join(QLatin1Char(' '));
        QList<int> starts;
        int from = 0;
        for (QQuickItem* r : std::as_const(rows)) {
            const QString t = r->property("text").toString();
            starts.append(int(whole.indexOf(t, from)));
            QVERIFY(starts.last() >= 0);
            from = starts.last() + int(t.size());
        }
        auto rect = [](QQuickItem* r, int at) {
            QRectF out;
            QMetaObject::invokeMethod(r, "positionToRectangle", Q_RETURN_ARG(QRectF, out), Q_ARG(int, at));
            return r->mapRectToScene(out);
        };
        auto offsetAt = [](QQuickItem* r, QPointF scene) {
            const QPointF at = r->mapFromScene(scene);
            int out = -1;
            QMetaObject::invokeMethod(r, "positionAt", Q_RETURN_ARG(int, out), Q_ARG(qreal, at.x()), Q_ARG(qreal, at.y()));
            return out;
        };

        // One paragraph: the step from one line to the next, inside a row and across rows.
        QQuickItem* top = rows.at(0);
        const QString topText = top->property("text").toString();
        int second = 1;
        while (second < topText.size() && rect(top, second).y() == rect(top, 0).y())
            ++second;
        const qreal step = rect(top, second).y() - rect(top, 0).y();
        QVERIFY(step > 10);
        for (int i = 0; i + 1 < rows.size(); ++i) {
            const QString t = rows.at(i)->property("text").toString();
            const QRectF end = rect(rows.at(i), int(t.trimmed().size()));
            const QRectF next = rect(rows.at(i + 1), 0);
            QVERIFY2(qAbs(next.y() - end.y() - step) < 0.5,
                     qPrintable(QStringLiteral("row %1: %2 down, lines %3").arg(i).arg(next.y() - end.y()).arg(step)));
            QCOMPARE(next.x(), rect(top, 0).x());
        }

        // From the middle of the first row's second line to the middle of the third row's.
        const QPointF press = rect(top, second).center() + QPointF(60, 0);
        QQuickItem* last = rows.at(2);
        const QString lastText = last->property("text").toString();
        int lastSecond = 1;
        while (lastSecond < lastText.size() && rect(last, lastSecond).y() == rect(last, 0).y())
            ++lastSecond;
        const QPointF release = rect(last, lastSecond).center() + QPointF(120, 0);
        const int pressAt = starts.at(0) + offsetAt(top, press);
        const int releaseAt = starts.at(2) + offsetAt(last, release);
        QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, press.toPoint());
        for (int i = 1; i <= 20; ++i)
            QTest::mouseMove(view.window(), (press + (release - press) * (i / 20.0)).toPoint());
        QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, release.toPoint());
        view.settle();
        QCOMPARE(rows.at(1)->property("selectedText").toString(), rows.at(1)->property("text").toString());
        QVERIFY(!last->property("selectedText").toString().isEmpty());

        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view.window(), Qt::Key_C, Qt::ControlModifier);
        view.settle();
        const QString copied = p.clip->last().isEmpty() ? QGuiApplication::clipboard()->text() : p.clip->last();
        QCOMPARE(copied, whole.mid(pressAt, releaseAt - pressAt));
    }

    // A long turn's text flows across its rows as one paragraph's: the rows' lines, one
    // after the other, are the lines the whole turn has laid out as one text at the rows'
    // width, so no row but the last ends on a short line; and so again once the window is
    // made narrower.
    void aLongTurnsTextFlowsAcrossItsRows_data() {
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("resizedMeanwhile");
        QTest::newRow("a page made at once") << false << false;
        // Cut again there too, the rows shown staying meanwhile.
        QTest::newRow("a long page, made on a worker") << true << false;
        // Its rows being made when the window's width changes: cut again once they are in.
        QTest::newRow("a long page, the window resized while its rows are made") << true << true;
    }

    void aLongTurnsTextFlowsAcrossItsRows() {
        QFETCH(bool, worker);
        QFETCH(bool, resizedMeanwhile);
        SavedPage p;
        // Two rows a step: a turn's rows take their new texts over several steps.
        if (worker)
            p.model.setRowsPerStep(2);
        SavedMeeting m = p.f.base(2);
        QStringList lines;
        for (int i = 1; i <= 250; ++i) {
            lines.append(QStringLiteral("오늘은 %1번째 이야기를 이어서 해 볼게요").arg(i));
            TranscriptLine l = PageFixture::line(m, i, lines.last());
            l.voice = "화자 1";
            m.transcript.append(l);
        }
        p.f.putWritten(m);
        PageView view(&p.model, QSize(900, 8000));
        p.open(m);
        if (resizedMeanwhile) {
            // Its lines read, and its rows being made at the first width.
            QDeadlineTimer patience(kPatienceMs);
            while (!(p.model.meeting() && !p.model.meeting()->transcript.isEmpty() && p.model.building()) &&
                   !patience.hasExpired())
                QCoreApplication::processEvents();
            QVERIFY(p.model.building());
            view.root()->setWidth(760);
        }
        QTRY_VERIFY(p.model.complete());
        view.settle();
        const QString whole = lines.join(QLatin1Char(' '));

        // The lines a text item wraps its text into.
        auto linesOf = [](QQuickItem* edit) {
            QTextDocument* doc = edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
            doc->size();
            QStringList out;
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                for (int i = 0; i < b.layout()->lineCount(); ++i)
                    out.append(b.text().mid(b.layout()->lineAt(i).textStart(), b.layout()->lineAt(i).textLength()));
            return out;
        };
        QQmlComponent one(qmlEngine(view.root()));
        one.setData("import QtQuick\nTextEdit { wrapMode: TextEdit.Wrap; textFormat: TextEdit.PlainText; opacity: 0; enabled: false }",
                    QUrl());
        std::unique_ptr<QQuickItem> paragraph(qobject_cast<QQuickItem*>(one.create()));
        QVERIFY2(paragraph, qPrintable(one.errorString()));
        paragraph->setParentItem(view.root());
        // What differs between the rows' lines and the turn's as one paragraph ("" when none).
        auto differs = [&]() -> QString {
            QList<QQuickItem*> rows = view.items("turnText");
            std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            if (rows.size() < 3)
                return QStringLiteral("%1 rows").arg(rows.size());
            QString shown;
            QStringList rowLines;
            for (QQuickItem* r : std::as_const(rows)) {
                shown += r->property("text").toString();
                rowLines += linesOf(r);
            }
            if (shown != whole)
                return QStringLiteral("the rows are not the turn's text");
            paragraph->setProperty("font", rows.first()->property("font"));
            paragraph->setWidth(rows.first()->width());
            paragraph->setProperty("text", whole);
            const QStringList turnLines = linesOf(paragraph.get());
            for (int i = 0; i < std::min(rowLines.size(), turnLines.size()); ++i)
                if (rowLines.at(i) != turnLines.at(i))
                    return QStringLiteral("line %1 of %2 at %3: \"%4\", as one paragraph \"%5\"")
                        .arg(i)
                        .arg(turnLines.size())
                        .arg(rows.first()->width())
                        .arg(rowLines.at(i), turnLines.at(i));
            return rowLines.size() == turnLines.size()
                       ? QString()
                       : QStringLiteral("%1 lines, as one paragraph %2").arg(rowLines.size()).arg(turnLines.size());
        };
        QTRY_COMPARE(differs(), QString());

        // A selection made before stays on the same text: a drag over the second row's lines.
        QList<QQuickItem*> rows = view.items("turnText");
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QQuickItem* row = rows.at(1);
        const qreal lineStep = row->height() / linesOf(row).size();
        const QPointF press = row->mapToScene(QPointF(40, lineStep * 1.5));
        const QPointF release = row->mapToScene(QPointF(200, lineStep * 4.5));
        QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, press.toPoint());
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(view.window(), (press + (release - press) * (i / 10.0)).toPoint());
        QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, release.toPoint());
        view.settle();
        auto copied = [&] {
            p.clip->texts.clear();
            QTest::keyClick(view.window(), Qt::Key_C, Qt::ControlModifier);
            view.settle();
            return p.clip->last();
        };
        const QString selected = copied();
        QVERIFY2(selected.size() > 40, qPrintable(selected));

        // The same lines at another width: nothing says the transcript is coming.
        bool coming = false;
        const QMetaObject::Connection watch =
            connect(p.model.rows(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
                for (int i = first; i <= last; ++i)
                    coming = coming || p.model.rows()->rows().at(i).kind == QLatin1String("transcriptLoading");
            });
        view.root()->setWidth(640);
        QTRY_COMPARE(differs(), QString());
        QTRY_VERIFY(p.model.complete());
        disconnect(watch);
        QVERIFY(!coming);
        QCOMPARE(copied(), selected);
    }

    // A long meeting's lines are read after its page shows (from the file, then made into
    // rows on a worker): the speakers' room is kept from the first frame, so what lies
    // below the header stands still when the chips come; a meeting whose lines name no
    // voice keeps none.
    void theSpeakersRoomIsKeptWhileTheLinesAreRead_data() {
        QTest::addColumn<bool>("voices");
        QTest::newRow("voices") << true;
        QTest::newRow("no voice") << false;
    }
    void theSpeakersRoomIsKeptWhileTheLinesAreRead() {
        QFETCH(bool, voices);
        SavedPage p;
        SavedMeeting m = p.f.notesDone();
        if (voices)
            for (int i = 0; i < m.transcript.size(); ++i)
                m.transcript[i].voice = QStringLiteral("화자 %1").arg(i + 1);
        p.f.putWritten(m);
        MeetingLibrary listed(MeetingStore(p.f.meetingsDir()), p.f.vault.get());
        QTRY_VERIFY(listed.isLoaded());
        QCOMPARE(listed.find(m.id)->linesOnDisk, m.transcript.size());
        p.model.setLibrary(&listed);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));

        // The first frame, drawn before the lines are read.
        p.open(m);
        QVERIFY(p.model.meeting() && p.model.meeting()->linesOnDisk > 0);
        QCOMPARE(p.model.hasPeople(), voices);
        v.window()->grabWindow();
        QQuickItem* notes = v.find("notesSection");
        QVERIFY(notes);
        const qreal first = notes->mapToScene(QPointF(0, 0)).y();

        QTRY_VERIFY(p.model.meeting()->linesOnDisk == 0 && p.model.complete());
        QTRY_COMPARE(p.model.attendees().size(), voices ? m.transcript.size() : 0);
        v.settle();
        v.window()->grabWindow();
        QCOMPARE(p.model.hasPeople(), voices);
        QCOMPARE(notes->mapToScene(QPointF(0, 0)).y(), first);
        p.model.setLibrary(nullptr);
    }

    // The spinner beside "요약, 결정 사항, 할 일을 쓰고 있어요" is seen to turn: one step of
    // its timer changes a ring by many pixels, not one; stopped, it draws nothing.
    void notesSpinnerIsSeenToTurn() {
        SavedPage p;
        p.open(p.f.notesWaiting());
        PageView v(&p.model, QSize(900, 900));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QTRY_VERIFY(v.find("notesSpinner"));
        QQuickItem* spinner = v.find("notesSpinner");
        QVERIFY(spinner->isVisible());
        const QRect box = spinner->mapRectToScene(QRectF(0, 0, spinner->width(), spinner->height())).toAlignedRect();
        auto at = [&](int step) {
            spinner->setProperty("step", step);
            v.settle();
            return v.window()->grabWindow().copy(box).convertToFormat(QImage::Format_ARGB32);
        };
        auto differing = [](const QImage& a, const QImage& b) {
            int n = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40)
                        ++n;
            return n;
        };
        const QImage three = at(3), four = at(4);
        QVERIFY2(differing(three, four) >= 6, qPrintable(QString::number(differing(three, four))));
        // The mark is dark enough to be seen on the page.
        int darkest = 255;
        for (int y = 0; y < four.height(); ++y)
            for (int x = 0; x < four.width(); ++x)
                darkest = std::min(darkest, qGray(four.pixel(x, y)));
        QVERIFY2(darkest < 140, qPrintable(QString::number(darkest)));
        spinner->setProperty("running", false);
        v.settle();
        const QImage stopped = v.window()->grabWindow().copy(box).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < stopped.height(); ++y)
            for (int x = 0; x < stopped.width(); ++x)
                QVERIFY(qGray(stopped.pixel(x, y)) > 240);
    }

    void notesStates() {
        SavedPage p;
        const SavedMeeting done = p.f.notesDone();
        const SavedMeeting waiting = p.f.notesWaiting();
        const SavedMeeting failed = p.f.notesFailed();
        const SavedMeeting other = p.f.otherKinds();
        {
            p.open(done);
            PageView v(&p.model);
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            const QStringList t = v.texts();
            QVERIFY2(inOrder(t, {"요약", "결제 화면 개편은 다음 달 첫 주에 배포하기로 했어요.", "결정과 할 일", "목록 복사",
                                 "결정 사항", "결제 화면 개편을 다음 달 첫 주에 배포", "할 일", "배포 체크리스트 정리",
                                 "나 · 금요일", "검색 지표 대시보드 공유", "상대", "설문 문항 검토", "남은 논의",
                                 "온보딩 개편 범위"}),
                     qPrintable(t.join(" | ")));
            QVERIFY(!t.contains("Velmo의 답"));
            // The ledger's copy: the ledger part of the export, with its confirmation.
            v.click(v.find("ledgerCopy"));
            QCOMPARE(p.clip->last(), QString("### 결정 사항\n- 결제 화면 개편을 다음 달 첫 주에 배포\n### 할 일\n"
                                             "- [ ] 배포 체크리스트 정리 (나 · 금요일)\n- [ ] 검색 지표 대시보드 공유 (상대)\n"
                                             "- [x] 설문 문항 검토\n### 남은 논의\n- 온보딩 개편 범위\n"));
            QVERIFY(v.texts().contains("복사했어요"));
            p.f.clock.advance(1500);
            QVERIFY(!v.texts().contains("복사했어요"));
        }
        {
            p.open(waiting);
            PageView v(&p.model);
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            const QStringList t = v.texts();
            QVERIFY2(inOrder(t, {"요약", "요약, 결정 사항, 할 일을 쓰고 있어요. 보통 30초 안에 끝나요.", "Velmo의 답",
                                 "장애 알림은 누가 받아요?", "찾는 중이에요"}),
                     qPrintable(t.join(" | ")));
            QCOMPARE(v.find("titleText")->opacity(), 0.35);
            QVERIFY(!t.contains("AI 작성"));
        }
        {
            p.open(failed);
            PageView v(&p.model);
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            QVERIFY(inOrder(v.texts(), {"요약", "요약을 쓰지 못했어요. 엔진이 응답하지 않았어요.", "다시 쓰기"}));
            v.click(v.find("rewriteButton"));
            QCOMPARE(p.rewrites, QStringList{failed.id});
        }
        {
            // Only entries of other kinds: the summary alone, no empty ledger block.
            p.open(other);
            PageView v(&p.model);
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            const QStringList t = v.texts();
            QVERIFY(t.contains("다음 모임 장소를 정했어요."));
            QVERIFY2(!t.contains("결정과 할 일") && !t.contains("목록 복사"), qPrintable(t.join(" | ")));
        }
    }

    // A meeting a crash cut off, its journal being folded by the launch's repair: its page
    // reads as being put in order, as its sidebar row does — its start and kind without the
    // minutes since its start, and no notes being written — and, once repaired, as the
    // closed meeting it now is.
    void aMeetingBeingRepairedReadsAsPutInOrder() {
        SavedPage p;
        SavedMeeting crashed = p.f.base(15, 7, QStringLiteral("inperson"));
        crashed.title = QStringLiteral("끊긴 회의");
        crashed.end.reset();
        crashed.notes = SavedMeeting::Notes::waiting;
        crashed.transcript = {PageFixture::line(crashed, 1, QStringLiteral("배포 일정부터 볼게요.")),
                              PageFixture::line(crashed, 10, QStringLiteral("다음 주 화요일이에요."))};
        crashed.questions = {PageFixture::question(crashed, QStringLiteral("q-cut"), QStringLiteral("배포는 언제예요?"), 2)};
        p.f.putWritten(crashed);
        QFile journal(p.f.path(crashed.id + QStringLiteral(".journal")));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(MeetingJournal::header(crashed.id));
        journal.close();
        p.open(crashed);
        QVERIFY(p.model.metaText().endsWith(QStringLiteral("분")));  // time since its start, before the repair

        const auto notesRow = [&]() -> QVariantMap {
            for (const PageRows::Row& r : p.model.rows()->rows())
                if (r.kind == QStringLiteral("notes"))
                    return r.values;
            return {};
        };
        QSignalSpy recovered(p.f.library.get(), &MeetingLibrary::recovered);
        p.f.library->recoverUnfinished(180, p.f.clock.now());
        // The fold ends on this thread: until the loop turns, the repair is on.
        QVERIFY(p.f.library->isRepairing(crashed.id));
        const QString meta = p.model.metaText();
        QVERIFY2(!meta.contains(QStringLiteral("분")), qPrintable(meta));
        QVERIFY(meta.endsWith(QStringLiteral(" · 대면 회의")));
        QCOMPARE(p.model.headerWarning(), QStringLiteral("지난 회의를 정리하고 있어요"));
        QCOMPARE(notesRow().value("state").toString(), QStringLiteral("repairing"));
        QCOMPARE(notesRow().value("line").toString(), QStringLiteral("지난 회의를 정리하고 있어요"));
        for (const PageRows::Row& r : p.model.rows()->rows())
            if (r.kind == QStringLiteral("kept") || r.kind == QStringLiteral("missing") || r.kind == QStringLiteral("answer"))
                QVERIFY2(r.values.value("status").toString() != QStringLiteral("찾는 중이에요"), qPrintable(r.kind));

        QVERIFY(recovered.wait(60'000));
        QVERIFY(!p.f.library->isRepairing(crashed.id));
        QVERIFY(waitUntil([&] { return p.model.headerWarning().isEmpty(); }));
        // Closed at its last line, 400 s after its start.
        QVERIFY2(p.model.metaText().endsWith(QStringLiteral(" · 대면 회의 · 7분")), qPrintable(p.model.metaText()));
        QCOMPARE(notesRow().value("state").toString(), QStringLiteral("failed"));
    }

    // What the page shows while held in that state: the header's warning and the notes'
    // line, nothing of notes being written.
    void aPageBeingRepairedShowsIt() {
        SavedPage p;
        SavedMeeting crashed = p.f.base(15, 7, QStringLiteral("inperson"));
        crashed.end.reset();
        crashed.notes = SavedMeeting::Notes::waiting;
        crashed.transcript = {PageFixture::line(crashed, 1, QStringLiteral("배포 일정부터 볼게요."))};
        p.f.putWritten(crashed);
        p.model.setRepairingOf([&](const QString& id) { return id == crashed.id; });
        p.open(crashed);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        const QStringList t = v.texts();
        // What the record held before the repair is not the transcript: it is coming.
        QVERIFY2(inOrder(t, {"· 지난 회의를 정리하고 있어요", "지난 회의를 정리하고 있어요", "대화 내용을 불러오고 있어요"}),
                 qPrintable(t.join(" | ")));
        QVERIFY2(!t.contains("배포 일정부터 볼게요."), qPrintable(t.join(" | ")));
        QVERIFY(!t.contains("요약, 결정 사항, 할 일을 쓰고 있어요. 보통 30초 안에 끝나요."));
        QVERIFY(!t.contains("요약"));
    }

    // A title of a million characters (a paste into the title field is enough) is shown
    // cut, and the field takes no more than the cap.
    void longTitleIsShownCutAndTypedCapped() {
        SavedPage p;
        SavedMeeting m = p.f.notesDone();
        m.title = QString(1000000, QChar(u'가'));
        p.f.putWritten(m);
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        const QString shown = v.find("titleText")->property("text").toString();
        QCOMPARE(shown.size(), SavedMeeting::titleLimit);
        QVERIFY(shown.endsWith(QString::fromUtf8("…")));
        // A paste into the field is cut at the cap, and so is what is kept.
        v.click(v.find("titleText"));
        auto* field = v.find("titleField");
        QVERIFY(field->hasActiveFocus());
        QMetaObject::invokeMethod(field, "selectAll");
        QInputMethodEvent typed;
        typed.setCommitString(QString(1000000, QChar(u'나')));
        QCoreApplication::sendEvent(v.window()->focusObject(), &typed);
        QCOMPARE(field->property("text").toString().size(), SavedMeeting::titleLimit);
        QTest::keyClick(v.window(), Qt::Key_Return);
        v.settle();
        QCOMPARE(p.file(m.id)["title"].toString(), QString(SavedMeeting::titleLimit, QChar(u'나')));
    }

    void titleEditing() {
        SavedPage p;
        const SavedMeeting m = p.f.notesDone();
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* field = v.find("titleField");
        auto edit = [&] {
            v.click(v.find("titleText"));
            QVERIFY(field->isVisible());
            QVERIFY(field->hasActiveFocus());
            QCOMPARE(field->property("text").toString(), p.model.title());
        };
        // The field's text starts where the shown title's did, on the same baseline.
        QQuickItem* shown = v.find("titleText");
        const QPointF shownAt = shown->mapToScene(QPointF(0, shown->baselineOffset()));
        edit();
        const QPointF fieldAt = field->mapToScene(
            QPointF(field->property("leftPadding").toReal(), field->baselineOffset()));
        QVERIFY2(qAbs(fieldAt.x() - shownAt.x()) < 1 && qAbs(fieldAt.y() - shownAt.y()) < 1,
                 qPrintable(QStringLiteral("title at %1,%2, field at %3,%4")
                                .arg(shownAt.x()).arg(shownAt.y()).arg(fieldAt.x()).arg(fieldAt.y())));
        QTest::keyClick(v.window(), Qt::Key_Escape);
        v.settle();
        auto type = [&](const QString& text) {
            // Typed as an input method hands Korean text over: committed whole.
            QMetaObject::invokeMethod(field, "selectAll");
            QInputMethodEvent typed;
            typed.setCommitString(text);
            QCoreApplication::sendEvent(v.window()->focusObject(), &typed);
        };
        // Return commits.
        edit();
        type("새 제목");
        QTest::keyClick(v.window(), Qt::Key_Return);
        v.settle();
        QVERIFY(!field->isVisible());
        QCOMPARE(p.file(m.id)["title"].toString(), QString("새 제목"));
        QCOMPARE(p.file(m.id)["titleEdited"].toBool(), true);
        QCOMPARE(p.count<AnalyticsEvent::MeetingRenamed>(), 1);
        // A click elsewhere commits, and still reaches what it landed on.
        edit();
        type("밖을 눌러 바꾼 제목");
        v.click(v.find("copyButton"));
        QVERIFY(!field->isVisible());
        QCOMPARE(p.model.title(), QString("밖을 눌러 바꾼 제목"));
        QCOMPARE(p.model.copied(), QString("page"));
        QCOMPARE(p.clip->texts.size(), 1);
        // Escape keeps the title; the next edit starts from it again.
        edit();
        type("버릴 제목");
        QTest::keyClick(v.window(), Qt::Key_Escape);
        v.settle();
        QVERIFY(!field->isVisible());
        QCOMPARE(p.model.title(), QString("밖을 눌러 바꾼 제목"));
        edit();
        // A blank title is handed on and counted, and leaves the stored title alone.
        type("   ");
        QTest::keyClick(v.window(), Qt::Key_Return);
        v.settle();
        QCOMPARE(p.count<AnalyticsEvent::MeetingRenamed>(), 3);
        QCOMPARE(p.file(m.id)["title"].toString(), QString("밖을 눌러 바꾼 제목"));
        // The same title with a trailing space commits nothing.
        edit();
        type("밖을 눌러 바꾼 제목 ");
        QTest::keyClick(v.window(), Qt::Key_Return);
        v.settle();
        QCOMPARE(p.count<AnalyticsEvent::MeetingRenamed>(), 3);
    }

    // However a title edit ends (Return, Escape, or the window losing the focus to another
    // and getting it back), the hidden field takes no more keys: what is typed next, and a
    // Return after it, change no title.
    void anEndedTitleEditTakesNoMoreKeys_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("return") << "return";
        QTest::newRow("escape") << "escape";
        QTest::newRow("window left and back") << "window";
    }
    void anEndedTitleEditTakesNoMoreKeys() {
        QFETCH(QString, end);
        SavedPage p;
        const SavedMeeting m = p.f.notesDone();
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        const QString kept = end == "escape" ? p.model.title() : QString("새 제목");
        v.click(v.find("titleText"));
        auto* field = v.find("titleField");
        QVERIFY(field->hasActiveFocus());
        QMetaObject::invokeMethod(field, "selectAll");
        QInputMethodEvent typed;
        typed.setCommitString("새 제목");
        QCoreApplication::sendEvent(v.window()->focusObject(), &typed);
        if (end == "window") {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(v.window(), &out);
            v.settle();
            QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(v.window(), &in);
        } else {
            QTest::keyClick(v.window(), end == "return" ? Qt::Key_Return : Qt::Key_Escape);
        }
        v.settle();
        QVERIFY(!field->isVisible());
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(p.model.title(), kept);
        QTest::keyClick(v.window(), Qt::Key_X);
        QTest::keyClick(v.window(), Qt::Key_Return);
        v.settle();
        QCOMPARE(p.model.title(), kept);
        QCOMPARE(p.count<AnalyticsEvent::MeetingRenamed>(), end == "escape" ? 0 : 1);
    }

    void pinAndSave() {
        SavedPage p;
        const SavedMeeting m = p.f.notesDone();
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        // The "…" menu shows each entry whole, the deletion in the warning colour.
        auto* menu = v.find<QObject>("moreMenu");
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        for (const char* name : {"pinItem", "saveItem", "deleteItem"}) {
            auto* label = v.find<QQuickItem>(name)->property("contentItem").value<QQuickItem*>();
            QVERIFY2(label->width() + 0.5 >= label->implicitWidth(), name);
            QCOMPARE(label->property("color").value<QColor>(), qstrcmp(name, "deleteItem") == 0 ? Theme::warn() : Theme::ink());
        }
        QMetaObject::invokeMethod(menu, "close");
        QCOMPARE(v.find<QObject>("pinItem")->property("text").toString(), QString("목록 위에 고정"));
        v.press("pinItem");
        QCOMPARE(p.file(m.id)["pinned"], QJsonValue(true));
        QCOMPARE(v.find<QObject>("pinItem")->property("text").toString(), QString("고정 풀기"));
        v.press("pinItem");
        QVERIFY(!p.file(m.id).contains("pinned"));

        // Saved through the dialog, which proposes the meeting's file name: the bytes are
        // the Markdown that the copy puts out.
        const QString target = p.f.path("../export.md");
        v.press("saveItem");
        QFileDialog* dialog = test::waitForSaveDialog();
        QVERIFY(dialog);
        const QString proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        QCOMPARE(proposed, m.fileName(PageFixture::calendar()));
        QVERIFY(proposed.endsWith(" 3분기 로드맵 점검.md"));
        QVERIFY(test::typeIntoSaveDialog(dialog, QFileInfo(target).absoluteFilePath()));
        QVERIFY(waitUntil([&] { return QFile::exists(target); }));
        v.click(v.find("copyButton"));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), p.clip->last());

        // A failed write says so, in the log and on the page; the notice is its title alone.
        LogWatch log;
        v.press("saveItem");
        dialog = test::waitForSaveDialog();
        QVERIFY(dialog);
        // A file where the folder should be: no file can be written under it.
        QFile notAFolder(p.f.path("../not-a-folder"));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        QVERIFY(test::typeIntoSaveDialog(dialog, QFileInfo(notAFolder).absoluteFilePath() + "/x.md"));
        QVERIFY(waitUntil([&] { return !p.model.alert().isEmpty(); }));
        QCOMPARE(p.model.alert(), QString("파일로 저장하지 못했어요"));
        QCOMPARE(log.countStarting("markdown save failed: "), 1);
        auto* alert = v.find<QObject>("alertDialog");
        QVERIFY(alert->property("visible").toBool());
        QCOMPARE(alert->property("title").toString(), QString("파일로 저장하지 못했어요"));
        auto* message = alert->findChild<QQuickItem*>("dialogMessage");
        QVERIFY(message && !message->isVisible());
        // No room is kept for the hidden message: the button follows the title.
        QCOMPARE(alert->property("contentHeight").toDouble(), 0.0);
        v.press("dialogCancel", alert);
        QVERIFY(waitUntil([&] { return p.model.alert().isEmpty(); }));
        // Share: a new mail with the title as subject and the Markdown as body.
        p.opener->handledSchemes << "mailto";
        v.click(v.find("shareButton"));
        QCOMPARE(p.opener->opened.size(), 1);
        const QUrl mail = p.opener->opened.first();
        QCOMPARE(mail.scheme(), QString("mailto"));
        QUrlQuery query(mail);
        QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), QString("3분기 로드맵 점검"));
        QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded), p.clip->last());
    }

    // Velmo keeps its own files to the user (mask 077), but an exported meeting is a
    // document to share: a new file takes the session's mask, a file written over keeps
    // the mode it had.
    void anExportedFileTakesTheSessionsMode() {
        SavedPage p;
        const SavedMeeting m = p.f.questions();
        p.open(m);
        const mode_t before = ::umask(022);
        FileModes::restrictProcess();
        const mode_t session = FileModes::sessionMask().value_or(022);
        const QString fresh = p.f.path("../fresh.md");
        const QString kept = p.f.path("../kept.md");
        QFile existing(kept);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QVERIFY(existing.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        p.model.writeMarkdown(fresh);
        p.model.writeMarkdown(kept);
        const bool written = FileWriter::shared().flush(kPatienceMs);
        ::umask(before);
        QVERIFY(written);
        QCOMPARE(p.count<AnalyticsEvent::NotesExported>(), 2);
        QCOMPARE(p.model.alert(), QString());
        auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? mode_t(st.st_mode & 0777) : mode_t(01000);
        };
        QCOMPARE(modeOf(fresh), mode_t(0666 & ~session));
        QVERIFY(modeOf(fresh) != 0600);
        QCOMPARE(modeOf(kept), mode_t(0600));
    }

    // The export waits for the disk's sync on the file writer's thread, never on the main
    // thread: the page goes on meanwhile, and says how it went only once the disk has
    // answered: the event once the file is in its place, the alert when the disk lost it
    // (the file written over then stays as it was).
    void anExportOnASlowDisk_data() {
        QTest::addColumn<bool>("lost");
        QTest::newRow("written") << false;
        QTest::newRow("the disk loses it") << true;
    }
    void anExportOnASlowDisk() {
        QFETCH(bool, lost);
        SavedPage p;
        const SavedMeeting m = p.f.notesDone();
        p.open(m);
        QTemporaryDir exports;
        const QString target = exports.filePath("export.md");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        HeldDisk disk(exports.path());
        if (lost)
            disk.fail(EIO);
        else
            disk.hold();
        LogWatch log;
        p.model.writeMarkdown(target);
        if (!lost) {
            QCOMPARE(ticksWhileHeld(disk, 5), 5);
            QCOMPARE(p.count<AnalyticsEvent::NotesExported>(), 0);
            QCOMPARE(p.model.alert(), QString());
        }
        disk.release();
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(p.count<AnalyticsEvent::NotesExported>(), lost ? 0 : 1);
        QCOMPARE(p.model.alert(), lost ? QString("파일로 저장하지 못했어요") : QString());
        QCOMPARE(log.starting("markdown save failed: "),
                 lost ? QStringList{"markdown save failed: Input/output error"} : QStringList{});
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), lost ? QString("old") : p.model.markdown());
        QCOMPARE(QDir(exports.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"export.md"});
        QCOMPARE(disk.onMainThread(), 0);
    }

    void shareWithoutAMailProgramOffersTheText_data() {
        QTest::addColumn<bool>("handled");
        QTest::newRow("no program for mailto") << false;
        QTest::newRow("the program did not start") << true;
    }
    void shareWithoutAMailProgramOffersTheText() {
        QFETCH(bool, handled);
        SavedPage p;
        const SavedMeeting m = p.f.notesDone();
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        if (handled)
            p.opener->handledSchemes << "mailto";
        p.opener->openResult = false;
        v.click(v.find("shareButton"));
        auto* dialog = v.find<QObject>("shareDialog");
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("title").toString(), QString("메일 프로그램을 열지 못했어요"));
        QCOMPARE(dialog->property("message").toString(), QString("회의 정리를 복사해서 원하는 곳에 붙여 넣을 수 있어요."));
        // Copying puts the same Markdown on the clipboard as the copy button, and closes.
        v.press("dialogConfirm", dialog);
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        QCOMPARE(p.clip->texts.size(), 1);
        QCOMPARE(p.model.copied(), QString("page"));
        v.click(v.find("copyButton"));
        QCOMPARE(p.clip->texts.size(), 2);
        QCOMPARE(p.clip->texts.first(), p.clip->last());
        // Closing it copies nothing.
        v.click(v.find("shareButton"));
        QVERIFY(dialog->property("visible").toBool());
        v.press("dialogCancel", dialog);
        QVERIFY(waitUntil([&] { return !p.model.shareFailed(); }));
        QCOMPARE(p.clip->texts.size(), 2);
    }

    void deletions() {
        SavedPage p;
        const SavedMeeting older = p.f.otherKinds();
        const SavedMeeting middle = p.f.withRecording();
        const SavedMeeting newest = p.f.notesWaiting();
        p.open(middle);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QVERIFY(waitUntil([&] { return p.model.soundStateName() == QString("available"); }));
        QCOMPARE(p.model.bottomPadding(), 96);
        v.click(v.find("moreButton"));
        QVERIFY(v.find<QQuickItem>("deleteSoundItem")->isVisible());
        v.press("deleteSoundItem");
        auto* soundDialog = v.find<QObject>("deleteSoundDialog");
        QVERIFY(soundDialog->property("visible").toBool());
        v.press("dialogConfirm", soundDialog);
        QVERIFY(waitUntil([&] { return p.model.soundStateName() == QString("deleted"); }));
        QCOMPARE(p.file(middle.id)["recording"].toString(), QString("deleted"));
        QVERIFY(!QFile::exists(p.f.path(middle.id + ".caf")));
        QCOMPARE(p.model.bottomPadding(), 60);
        v.click(v.find("moreButton"));
        QVERIFY(!v.find<QQuickItem>("deleteSoundItem")->isVisible());
        QVERIFY(v.find<QQuickItem>("deleteItem")->isVisible());

        // The meeting goes; the one listed after it is chosen.
        v.press("deleteItem");
        QCOMPARE(p.count<AnalyticsEvent::MeetingDeleted>(), 0);
        auto* dialog = v.find<QObject>("deleteDialog");
        QVERIFY(dialog->property("visible").toBool());
        v.press("dialogConfirm", dialog);
        QCOMPARE(p.count<AnalyticsEvent::MeetingDeleted>(), 1);
        QVERIFY(!p.f.library->find(middle.id));
        QVERIFY(!QFile::exists(p.f.path(middle.id + ".json")));
        QCOMPARE(p.selection.id(), std::optional(older.id));
        QVERIFY(!p.model.exists());
        // The last listed meeting: the one before it.
        p.open(older);
        p.model.deleteMeeting();
        QCOMPARE(p.selection.id(), std::optional(newest.id));
        // The only one: nothing.
        p.open(newest);
        p.model.deleteMeeting();
        QCOMPARE(p.selection.id(), std::nullopt);
    }

    // A page opens without its confirmations and notices: each is made the first time it
    // is asked for, and kept for the next time.
    void theDialogsAreMadeWhenAsked() {
        SavedPage p;
        const SavedMeeting m = p.f.withRecording();
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto dialogs = [&] {
            QStringList names;
            for (QObject* o : v.root()->findChildren<QObject*>())
                if (o->inherits("QQuickDialog"))
                    names << o->objectName();
            return names;
        };
        QCOMPARE(dialogs(), QStringList());
        QVERIFY(waitUntil([&] { return p.model.soundStateName() == QString("available"); }));
        v.click(v.find("moreButton"));
        v.press("deleteSoundItem");
        QCOMPARE(dialogs(), QStringList{QStringLiteral("deleteSoundDialog")});
        auto* dialog = v.find<QObject>("deleteSoundDialog");
        QVERIFY(dialog->property("visible").toBool());
        v.press("dialogCancel", dialog);
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        QCOMPARE(p.model.soundStateName(), QString("available"));
        v.click(v.find("moreButton"));
        v.press("deleteSoundItem");
        QCOMPARE(v.find<QObject>("deleteSoundDialog"), dialog);
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialogs().size(), 1);
    }

    // On a folder where nothing can be deleted, neither deletion claims success.
    void deletionsThatFail() {
        DiskPage p(2048);
        if (!p.mounted())
            QSKIP("mounting a folder needs root");
        PageFixture& f = *p.f;
        MeetingPageModel& model = p.model;
        MainSelection& selection = p.selection;
        SmallDisk& disk = *p.disk;
        const SavedMeeting other = f.notesDone();
        const SavedMeeting m = f.withRecording();
        p.open({m.id, other.id}, m.id);
        QVERIFY(waitUntil([&] { return model.soundStateName() == QString("available"); }));
        QVERIFY(disk.setReadOnly(true));
        LogWatch log;

        model.deleteSound();
        QCOMPARE(model.alert(), QString("녹음을 지우지 못했어요"));
        QCOMPARE(log.countStarting("meeting audio delete failed: "), 1);
        QCOMPARE(f.library->find(m.id)->recording, std::optional(SavedMeeting::Recording::kept));
        QVERIFY(waitUntil([&] { return model.soundStateName() == QString("available"); }));
        model.dismissAlert();

        model.deleteMeeting();
        QCOMPARE(model.alert(), QString("회의를 지우지 못했어요"));
        QCOMPARE(log.countStarting("meeting delete failed: "), 1);
        QVERIFY(f.library->find(m.id));
        QVERIFY(model.exists());
        QCOMPARE(selection.id(), std::optional(m.id));
        QVERIFY(disk.setReadOnly(false));
    }

    // An edit that cannot be written (a read-only or full folder) is not shown as done: the
    // page says it could not save, and the meeting stays as its file has it.
    void editsThatCannotBeWritten_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("pin") << "pin";
        QTest::newRow("tick") << "tick";
        QTest::newRow("title") << "title";
    }
    void editsThatCannotBeWritten() {
        QFETCH(QString, edit);
        DiskPage p(2048);
        if (!p.mounted())
            QSKIP("mounting a folder needs root");
        PageFixture& f = *p.f;
        MeetingPageModel& model = p.model;
        SmallDisk& disk = *p.disk;
        const SavedMeeting m = f.notesDone();
        p.open({m.id}, m.id);
        const QByteArray before = [&] {
            QFile in(f.path(m.id + ".json"));
            in.open(QIODevice::ReadOnly);
            return in.readAll();
        }();
        const QString title = model.title();
        QVERIFY(disk.setReadOnly(true));
        LogWatch log;

        if (edit == "pin")
            model.togglePin();
        else if (edit == "tick")
            model.toggleTodo(1, m.ledger.at(1).text, false);
        else
            model.rename(QStringLiteral("새 제목"));
        // The write takes its turn on the meetings folder's writer; its failure comes back.
        QVERIFY(waitUntil([&] { return model.alert() == QString("변경 내용을 저장하지 못했어요"); }));
        QCOMPARE(log.countStarting("meeting write failed: "), 1);
        QVERIFY(!model.pinned());
        QCOMPARE(model.title(), title);
        QVERIFY(*f.library->find(m.id) == m);
        QVERIFY(!f.library->isUnsaved(m.id));
        QCOMPARE(model.headerWarning(), QString());
        QVERIFY(disk.setReadOnly(false));
        QFile in(f.path(m.id + ".json"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), before);
    }

    // A new title that cannot be written: the alert that says so opens over the page while
    // the pointer is still on the title, and the title's tooltip does not show, then or after
    // the alert is gone and the pointer has moved away.
    void aFailedRenameLeavesNoTitleTooltip() {
        DiskPage p(2048);
        if (!p.mounted())
            QSKIP("mounting a folder needs root");
        const SavedMeeting m = p.f->notesDone();
        p.open({m.id}, m.id);
        PageView v(&p.model, QSize(900, 1200));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QVERIFY(p.disk->setReadOnly(true));
        auto* click = v.find<QQuickItem>("titleClick");
        QVERIFY(click);
        QObject* tip = QuickStage::toolTipBelow(click->parentItem(), QStringLiteral("눌러서 제목을 바꿔요"));
        QVERIFY(tip);
        const auto shown = [&] { return tip->property("visible").toBool(); };

        const QPoint onTitle = click->mapToScene(QPointF(40, click->height() / 2)).toPoint();
        QTest::mouseMove(v.window(), onTitle);
        QVERIFY(waitUntil(shown));  // the tooltip a resting pointer brings
        v.click(click, QPointF(40, click->height() / 2));
        auto* field = v.find<QQuickItem>("titleField");
        QVERIFY(field && field->hasActiveFocus());
        QTest::keyClick(v.window(), Qt::Key_X);
        QTest::keyClick(v.window(), Qt::Key_Return);
        // The rename's write fails on the writer, and its failure comes back.
        QVERIFY(waitUntil([&] { return p.model.alert() == QString("변경 내용을 저장하지 못했어요"); }));
        auto* alert = v.find<QObject>("alertDialog");
        QVERIFY(alert);
        QVERIFY(waitUntil([&] { return alert->property("opened").toBool(); }));
        // Past the tooltip's delay, with the alert over the page.
        QTest::qWait(1200);
        QVERIFY(!shown());

        // The alert closed and the pointer gone elsewhere.
        QVERIFY(QMetaObject::invokeMethod(alert, "close"));
        QVERIFY(waitUntil([&] { return !alert->property("visible").toBool(); }));
        QTest::mouseMove(v.window(), QPoint(450, 1100));
        QTest::qWait(1200);
        QVERIFY(!shown());
        QVERIFY(p.disk->setReadOnly(false));
    }

    // A meeting the disk has no room for is shown from memory, with a note in its header
    // until it is written.
    void meetingNotOnDiskSaysSo() {
        DiskPage p(512);
        if (!p.mounted())
            QSKIP("mounting a folder needs root");
        PageFixture& f = *p.f;
        MeetingPageModel& model = p.model;
        SmallDisk& disk = *p.disk;
        SavedMeeting m = f.base(1);
        m.title = QStringLiteral("디스크가 찬 회의");
        disk.fillLeaving(0);
        f.putWritten(m);
        QVERIFY(f.library->isUnsaved(m.id));
        p.open({m.id}, m.id);
        PageView v(&model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* warning = v.find<QQuickItem>("warningText");
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->property("text").toString(), QString("· 아직 디스크에 저장되지 않았어요"));

        QFile::remove(f.path("filler"));
        // Tried again on the writer: saved once it is told.
        QVERIFY(!f.library->saveUnsaved());
        QVERIFY(waitUntil([&] { return !f.library->hasUnsaved(); }));
        QVERIFY(waitUntil([&] { return !warning->isVisible(); }));
        QCOMPARE(model.headerWarning(), QString());
    }

    // An ended meeting kept only where a restart loses it says that in its header, as the
    // live one did, until its file is written (it said only that it was not on disk yet).
    void endedMeetingKeptForNowSaysARestartLosesIt() {
        SavedPage p;
        const SavedMeeting m = p.f.notesDone();
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* warning = v.find<QQuickItem>("warningText");
        QVERIFY(!warning->isVisible());
        p.f.putKeptForNow(m);
        QVERIFY(p.f.library->isKeptForNow(m.id));
        QVERIFY(waitUntil([&] { return warning->isVisible(); }));
        QCOMPARE(warning->property("text").toString(),
                 QString("· 회의를 디스크에 저장하지 못해 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요"));

        QVERIFY(QDir().rmdir(p.f.path(m.id + ".json")));
        // Tried again on the writer: saved once it is told.
        QVERIFY(!p.f.library->saveUnsaved());
        QVERIFY(waitUntil([&] { return !p.f.library->hasUnsaved(); }));
        QVERIFY(waitUntil([&] { return !warning->isVisible(); }));
        QCOMPARE(p.model.headerWarning(), QString());
    }

    // A tick writes the file; a tick under rewritten notes finds its own entry or nothing.
    void ticks() {
        SavedPage p;
        const SavedMeeting m = p.f.notesDone();
        p.open(m);
        PageView v(&p.model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QList<QQuickItem*> ticks = v.items("todoTick", v.find("notesLedger"));
        ticks.removeIf([](QQuickItem* t) { return !t->isVisible(); });
        QCOMPARE(ticks.size(), 3);
        std::sort(ticks.begin(), ticks.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        v.click(ticks.first());
        QCOMPARE(p.file(m.id)["ledger"].toArray()[1].toObject()["done"].toBool(), true);
        QCOMPARE(p.count<AnalyticsEvent::TodoChecked>(), 1);
        QCOMPARE(p.events.back().as<AnalyticsEvent::TodoChecked>()->done, true);

        // The notes are rewritten under a line drawn before: the tick follows its text.
        p.f.library->update(m.id, [](SavedMeeting& x) {
            x.ledger = {PageFixture::entry("commitment", "새로 생긴 할 일"), PageFixture::entry("decision", "결정"),
                        PageFixture::entry("commitment", "검색 지표 대시보드 공유")};
        });
        p.model.toggleTodo(2, "배포 체크리스트 정리", true);  // gone from the notes
        p.model.toggleTodo(1, "검색 지표 대시보드 공유", false);  // moved from 1... to 2
        // The notes' change and the ticks after it are written in turn on the writer.
        QVERIFY(waitUntil([&] { return p.f.library->writesPending() == 0; }));
        const QJsonArray after = p.file(m.id)["ledger"].toArray();
        QCOMPARE(after[0].toObject()["done"].toBool(), false);
        QCOMPARE(after[1].toObject()["done"].toBool(), false);
        QCOMPARE(after[2].toObject()["done"].toBool(), true);
    }

    // A playable recording gives the transcript its playback record and the capsule; the
    // page that goes stops its own recording, not another meeting's.
    void playbackAndLeaving() {
        SavedPage p;
        const SavedMeeting other = p.f.notesDone();
        const SavedMeeting m = p.f.withRecording();
        RecordingPlayer player(&p.f.clock, [] { return std::make_unique<FakeSink>(); });
        auto page = std::make_unique<MeetingPageModel>();
        page->setClock(&p.f.clock);
        page->setLibrary(p.f.library.get());
        page->setMeetingId(m.id);
        QVERIFY(!page->playback());  // not yet looked up
        QVERIFY(waitUntil([&] { return page->soundStateName() == QString("available"); }));
        QVERIFY(!page->hasCapsule());  // no player
        page->setPlayer(&player);
        QVERIFY(page->hasCapsule());
        page->setRunning(true);
        const auto record = page->playback();
        QVERIFY(record);
        QVERIFY(record->dimmed);
        QCOMPARE(record->focus, page->heard());
        QVERIFY(!page->watchesWords());
        record->play(200);
        QCOMPARE(player.meetingID(), m.id);
        QVERIFY(page->watchesWords());
        // Another meeting's page goes: the recording plays on.
        auto otherPage = std::make_unique<MeetingPageModel>();
        otherPage->setLibrary(p.f.library.get());
        otherPage->setPlayer(&player);
        otherPage->setMeetingId(other.id);
        otherPage.reset();
        QCOMPARE(player.meetingID(), m.id);
        page.reset();
        QCOMPARE(player.meetingID(), QString());
    }

    void revealsAQuestionOfThisMeeting() {
        SavedPage p;
        const SavedMeeting m = p.f.questions();
        p.open(m);
        PageView v(&p.model, QSize(900, 400));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* list = v.find("pageList");
        QSignalSpy reveals(&p.model, &MeetingPageModel::reveal);
        p.selection.setQuestion(QString("another meeting's"));
        p.f.clock.advance(200);
        QCOMPARE(reveals.count(), 0);
        QCOMPARE(p.selection.question(), std::optional<QString>("another meeting's"));
        p.selection.setQuestion(QString("q-missing-2"));
        p.f.clock.advance(119);
        QCOMPARE(reveals.count(), 0);
        p.f.clock.advance(1);
        QCOMPARE(reveals.count(), 1);
        QCOMPARE(p.selection.question(), std::nullopt);
        v.settle();
        QVERIFY(list->property("contentY").toDouble() > 0);
    }

    void livePage() {
        MeetingFixture fx;
        fx.startMeeting(MeetingMode::remote);
        QVERIFY(fx.model->live());
        MeetingPageModel model;
        model.setClock(&fx.clock);
        model.setCalendar(PageFixture::calendar());
        model.setLibrary(fx.library.get());
        model.setMeetingModel(fx.model.get());
        model.setLive(true);
        model.setWarning("마이크 소리가 들리지 않아요");
        model.setMeetingId(fx.model->live()->id);
        PageView v(&model);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QVERIFY(v.find("liveControls")->isVisible());
        QVERIFY(!v.find("savedControls")->isVisible());
        QCOMPARE(v.find("endKey")->property("text").toString(), QString("Ctrl+Alt+Super+M"));
        const QStringList t = v.texts();
        QVERIFY2(inOrder(t, {"끝내기", "Ctrl+Alt+Super+M", PageText::liveLine(*fx.model->live(), fx.clock.now(), PageFixture::calendar()),
                             "· 마이크 소리가 들리지 않아요", "회의가 끝나면 요약, 결정 사항, 할 일을 정리해 둬요."}),
                 qPrintable(t.join(" | ")));
        QVERIFY(!v.find("notesSection"));
        // The running meeting's title does not turn into a field.
        v.click(v.find("titleText"));
        QVERIFY(!v.find("titleField")->isVisible());
        fx.clock.advance(61'000);
        QVERIFY(model.metaText().endsWith(" · 듣는 중 1:01"));
        // Paused, the page says so and its dot greys, as the island's does; going on, it
        // listens again.
        model.setWarning(QString());
        fx.model->togglePause();
        QVERIFY(waitUntil([&] { return fx.model->state().isPaused(); }));
        QVERIFY2(model.metaText().endsWith(" · 일시정지 1:01"), qPrintable(model.metaText()));
        QVERIFY(waitUntil([&] { return v.find("metaText")->property("text").toString() == model.metaText(); }));
        QCOMPARE(v.find("liveDot")->property("color").value<QColor>(), Theme::ink4());
        fx.model->togglePause();
        QVERIFY(waitUntil([&] { return fx.model->state().isListening(); }));
        QVERIFY(model.metaText().endsWith(" · 듣는 중 1:01"));
        QCOMPARE(v.find("liveDot")->property("color").value<QColor>(), Theme::live());
        // With notes off there is no live note.
        fx.defaults->set(QStringLiteral("meetingNotes"), false);
        QVERIFY(!model.rows()->rows().isEmpty());
        emit fx.model->recordChanged();
        QCOMPARE(model.rows()->indexOf("liveNote"), -1);
        v.click(v.find("endButton"));
        QVERIFY(waitUntil([&] { return !fx.model->isRunning(); }));
    }
};

VELMO_TEST_CLASS(MeetingPageViewTest)
#include "MeetingPageViewTest.moc"
