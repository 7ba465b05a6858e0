#pragma once
// Saved meetings for the meeting page's tests and gallery scenes, written through the real
// library into a temporary meetings folder: the times come from the virtual clock and are
// shown in Seoul's time zone, weeks from Monday.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <memory>

#include "archive/presentation/Calendar.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "audio/cutting/Wav.h"
#include "platform/Clock.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

class PageFixture {
public:
    // With a folder of its own, or inside `folder` (a scene's).
    explicit PageFixture(const QString& folder = {}) {
        root_ = folder.isEmpty() ? dir_.path() : folder;
        vault = std::make_unique<VoiceVault>(root_ + QStringLiteral("/people"), [] { return true; });
        library = std::make_unique<MeetingLibrary>(MeetingStore(meetingsDir()), vault.get(), QList<SavedMeeting>{});
    }

    static Calendar calendar() { return Calendar::inZone(QTimeZone("Asia/Seoul"), Qt::Monday); }
    // Puts `m` and waits for the meetings folder's writer to tell its write: what a test
    // reads or writes in the folder after (the file, a recording beside it) finds it there.
    void putWritten(const SavedMeeting& m) {
        library->put(m);
        waitUntil([&] { return library->writesPending() == 0; });
    }
    QString meetingsDir() const { return root_ + QStringLiteral("/meetings"); }
    QString path(const QString& name) const { return meetingsDir() + QLatin1Char('/') + name; }

    // A finished meeting `hoursAgo` before the clock's now, `minutes` long, with a fresh id.
    SavedMeeting base(double hoursAgo, int minutes = 42, const QString& mode = QStringLiteral("remote")) const {
        SavedMeeting m;
        m.start = clock.now().addSecs(qint64(-hoursAgo * 3600));
        m.id = library->newId(m.start, QTimeZone("Asia/Seoul"));
        m.mode = mode;
        m.end = m.start.addSecs(minutes * 60);
        m.notes = SavedMeeting::Notes::done;
        return m;
    }
    static TranscriptLine line(const SavedMeeting& m, int n, const QString& text, bool question = false) {
        TranscriptLine l;
        l.key = QStringLiteral("e0:%1").arg(n);
        l.at = m.start.addSecs(n * 40);
        l.text = text;
        l.question = question;
        return l;
    }
    static LedgerEntry entry(const QString& kind, const QString& text, std::optional<QString> owner = std::nullopt,
                             std::optional<QString> due = std::nullopt, bool done = false) {
        return LedgerEntry{kind, text, std::move(owner), std::move(due), done};
    }
    static Card card(const QString& name, std::optional<qint64> chunk, const QString& kind = QStringLiteral("code")) {
        Card c;
        c.id = name;
        c.path = kind == QLatin1String("code") ? QStringLiteral("src/") + name : name;
        c.kind = kind;
        c.title = name;
        c.snippet = QStringLiteral("…");
        c.url = QStringLiteral("https://example.com/") + name;
        c.chunk = chunk;
        return c;
    }
    static SavedQuestion question(const SavedMeeting& m, const QString& id, const QString& text, int minute,
                                  std::optional<QString> asker = std::nullopt) {
        SavedQuestion q;
        q.id = id;
        q.question = text;
        q.at = m.start.addSecs(minute * 60);
        q.asker = std::move(asker);
        return q;
    }

    // Notes written: summary and a ledger of every kind.
    SavedMeeting notesDone() {
        SavedMeeting m = base(3);
        m.title = QStringLiteral("3분기 로드맵 점검");
        m.summary = {QStringLiteral("결제 화면 개편은 다음 달 첫 주에 배포하기로 했어요."),
                     QStringLiteral("검색 품질 지표는 주간으로 공유해요."),
                     QStringLiteral("온보딩 설문 결과는 아직 모이는 중이에요.")};
        m.ledger = {entry("decision", QStringLiteral("결제 화면 개편을 다음 달 첫 주에 배포")),
                    entry("commitment", QStringLiteral("배포 체크리스트 정리"), QStringLiteral("me"), QStringLiteral("금요일")),
                    entry("commitment", QStringLiteral("검색 지표 대시보드 공유"), QStringLiteral("them")),
                    entry("commitment", QStringLiteral("설문 문항 검토"), std::nullopt, std::nullopt, true),
                    entry("open_question", QStringLiteral("온보딩 개편 범위"))};
        m.transcript = {line(m, 1, QStringLiteral("오늘은 3분기 로드맵부터 볼게요.")),
                        line(m, 2, QStringLiteral("결제 화면은 다음 달 첫 주에 나가요."))};
        putWritten(m);
        return m;
    }

    // Notes being written; no title yet.
    SavedMeeting notesWaiting() {
        SavedMeeting m = base(1, 18, QStringLiteral("inperson"));
        m.notes = SavedMeeting::Notes::waiting;
        m.transcript = {line(m, 1, QStringLiteral("지난주 장애 회고를 시작할게요."))};
        SavedQuestion q = question(m, QStringLiteral("q-wait"), QStringLiteral("장애 알림은 누가 받아요?"), 3, QStringLiteral("me"));
        m.questions = {q};
        putWritten(m);
        return m;
    }

    // Notes failed, with the problem text and lines to write them from.
    SavedMeeting notesFailed() {
        SavedMeeting m = base(5, 25);
        m.title = QStringLiteral("디자인 리뷰");
        m.notes = SavedMeeting::Notes::failed;
        m.notesProblem = QStringLiteral("엔진이 응답하지 않았어요");
        m.transcript = {line(m, 1, QStringLiteral("새 카드 디자인부터 볼게요."))};
        putWritten(m);
        return m;
    }

    // Every kind of question: answered with cited sources, sources without an answer,
    // kept until a source is connected (one also answered), and left for writing.
    SavedMeeting questions() {
        SavedMeeting m = base(26);
        m.title = QStringLiteral("검색 품질 회의");
        m.summary = {QStringLiteral("검색 지표를 주간으로 봐요.")};
        SavedQuestion a = question(m, QStringLiteral("q-answer"), QStringLiteral("색인은 얼마나 자주 새로 고쳐요?"), 4,
                                   QStringLiteral("them"));
        a.answer = QStringLiteral("색인은 30분마다 확인하고, 바뀐 문서만 다시 읽어요 [1]. 첫 동기화는 전부 읽어요 [2].");
        a.cards = {card("IndexKeeper.cpp", 1), card("sync.md", 2, QStringLiteral("notion")), card("notes.txt", std::nullopt)};
        a.cited = {1, 2};
        SavedQuestion b = question(m, QStringLiteral("q-cards"), QStringLiteral("배포 스크립트는 어디 있어요?"), 9,
                                   QStringLiteral("typed"));
        b.cards = {card("deploy.sh", 4)};
        SavedQuestion c = question(m, QStringLiteral("q-kept-found"), QStringLiteral("로그는 어디에 쌓여요?"), 12);
        c.noSource = true;
        c.answer = QStringLiteral("로그는 상태 폴더에 쌓여요.");
        SavedQuestion d = question(m, QStringLiteral("q-kept"), QStringLiteral("고객 문의 분류 기준이 있나요?"), 15,
                                   QStringLiteral("me"));
        d.noSource = true;
        d.unanswered = true;
        SavedQuestion e = question(m, QStringLiteral("q-missing-1"), QStringLiteral("릴리스 노트는 누가 써요?"), 20,
                                   QStringLiteral("them"));
        e.unanswered = true;
        SavedQuestion f = question(m, QStringLiteral("q-missing-2"), QStringLiteral("장애 등급 기준은요?"), 31);
        f.unanswered = true;
        f.noSource = false;
        m.questions = {a, b, c, d, e, f};
        m.transcript = {line(m, 1, QStringLiteral("검색 품질부터 볼게요."))};
        putWritten(m);
        return m;
    }

    // Puts `m` where its file cannot be written (a folder in its place refuses every write,
    // as a full disk would) and the lasting keep is refused too (a file where its folder
    // would be): only the keep for now, which a restart empties, takes its copy.
    void putKeptForNow(const SavedMeeting& m) {
        QFile::remove(path(m.id + QStringLiteral(".json")));
        QDir().mkpath(path(m.id + QStringLiteral(".json")));
        QFile lasting(root_ + QStringLiteral("/lasting-keep"));
        lasting.open(QIODevice::WriteOnly);
        library->setKeep(lasting.fileName(), root_ + QStringLiteral("/runtime/kept"));
        putWritten(m);
        if (!m.end)
            library->keepRunning(m);
        // The copy is made on the keep's thread, and the library says where it is once
        // told: what a view shows of it follows then.
        const QDeadlineTimer patience(10'000);
        while (library->keepsPending() > 0 && !patience.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }

    // A ledger whose entries are all of kinds the page does not group.
    SavedMeeting otherKinds() {
        SavedMeeting m = base(50);
        m.title = QStringLiteral("잡담");
        m.summary = {QStringLiteral("다음 모임 장소를 정했어요.")};
        m.ledger = {entry("note", QStringLiteral("장소는 2층 회의실")), entry("Decision", QStringLiteral("대소문자가 다른 종류"))};
        putWritten(m);
        return m;
    }

    // A meeting that holds only a typed question and its answer: no line, no recording.
    SavedMeeting questionOnly() {
        SavedMeeting m = base(4, 6, QStringLiteral("inperson"));
        m.title = QStringLiteral("배포 일정 확인");
        m.notes = SavedMeeting::Notes::off;
        SavedQuestion q = question(m, QStringLiteral("q-only"), QStringLiteral("배포 스크립트는 어디 있어요?"), 2,
                                   QStringLiteral("typed"));
        q.answer = QStringLiteral("배포 스크립트는 저장소의 scripts 폴더에 있어요 [1].");
        q.cards = {card("deploy.sh", 1)};
        q.cited = {1};
        m.questions = {q};
        putWritten(m);
        return m;
    }

    // A meeting Velmo heard but could not transcribe (no AI access) and did not record:
    // what it holds are the stretches it heard, and why they went untranscribed.
    SavedMeeting unheardOnly() {
        SavedMeeting m = base(2, 3, QStringLiteral("inperson"));
        m.unheard = QList<AudioSpan>{{1500, 4700}, {6200, 9100}, {12000, 75500}};
        m.unheardReason = QStringLiteral("설정 → 계정에서 로그인해 주세요");
        putWritten(m);
        return m;
    }

    // A meeting with a kept recording (a short silent WAV as its joined file).
    SavedMeeting withRecording() {
        SavedMeeting m = base(8, 12);
        m.title = QStringLiteral("녹음이 있는 회의");
        m.recording = SavedMeeting::Recording::kept;
        m.recordingSeconds = 1;
        m.transcript = {line(m, 1, QStringLiteral("녹음을 켜 두었어요."))};
        putWritten(m);
        // A second of silence stands for the joined recording: it plays like one.
        Wav::write(path(m.id + QStringLiteral(".caf")), std::vector<float>(16000, 0.0f));
        return m;
    }

    VirtualClock clock;
    std::unique_ptr<VoiceVault> vault;
    std::unique_ptr<MeetingLibrary> library;

private:
    QTemporaryDir dir_;
    QString root_;
};

}  // namespace velmo::test
