// Loads an archive of saved meetings of realistic size (each a one-hour transcript) as the
// meeting library does, opens the largest one whole and exports it as Markdown.
//   bench_archive [--count N] [--dir FOLDER] [--no-words] [--keep]
// Without --dir the meetings are written to a temporary folder first (and removed after,
// unless --keep). An existing folder is loaded as it is.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>
#include <sys/resource.h>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/records/SavedMeeting.h"

using namespace velmo;

namespace {

// The processor time the process has used so far, in seconds: the wall time of a load on
// a busy machine says little without it.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's peak resident memory so far, in MB.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

QString sentence(QRandomGenerator& rng, int words, QList<QString>* out) {
    static const QStringList vocabulary{"배포는", "목요일", "오후에", "스테이징", "서버", "먼저", "확인하고", "고객",
                                        "피드백을", "정리해서", "다음", "주까지", "견적서를", "보내기로", "했어요",
                                        "API", "문서", "업데이트", "일정이", "조금", "밀릴", "것", "같아요", "네"};
    QStringList picked;
    for (int i = 0; i < words; ++i)
        picked.append(vocabulary.at(rng.bounded(int(vocabulary.size()))));
    if (out)
        *out = picked;
    return picked.join(' ');
}

// One hour: an utterance about every 6 s, 3 speakers, a dozen questions with cards.
SavedMeeting hourLong(int index, bool words, QRandomGenerator& rng) {
    SavedMeeting m;
    m.start = QDateTime(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(index) * 7200);
    m.id = SavedMeeting::makeId(m.start, QTimeZone::utc());
    m.mode = index % 2 ? "remote" : "inperson";
    m.end = m.start.addSecs(3600);
    m.title = QString("주간 회의 %1").arg(index);
    m.notes = SavedMeeting::Notes::done;
    m.summary = {sentence(rng, 12, nullptr), sentence(rng, 10, nullptr), sentence(rng, 14, nullptr)};
    for (int i = 0; i < 8; ++i)
        m.ledger.append(LedgerEntry{i % 3 == 0 ? "decision" : "commitment", sentence(rng, 8, nullptr),
                                    QString("화자 %1").arg(i % 3 + 1), i % 2 ? std::optional<QString>("금요일") : std::nullopt,
                                    false});
    qint64 ms = 0;
    for (int i = 0; i < 600; ++i) {
        TranscriptLine l;
        l.key = QString("e0:u%1").arg(i);
        l.at = m.start.addMSecs(ms);
        l.voice = QString("화자 %1").arg(rng.bounded(3) + 1);
        QList<QString> parts;
        l.text = sentence(rng, 6 + rng.bounded(8), &parts);
        l.question = i % 50 == 0;
        l.audioAt = ms;
        if (words) {
            QList<SpokenWord> w;
            qint64 t = ms;
            for (const QString& p : parts) {
                w.append(SpokenWord{p, t, t + 380});
                t += 420;
            }
            l.words = w;
        }
        m.transcript.append(l);
        ms += 6000;
    }
    for (int i = 0; i < 12; ++i) {
        SavedQuestion q;
        q.id = QString("v%1").arg(i);
        q.question = sentence(rng, 6, nullptr) + "?";
        q.at = m.start.addSecs(i * 300);
        q.answer = sentence(rng, 30, nullptr) + " [1].";
        for (int c = 0; c < 3; ++c) {
            Card card;
            card.id = QString("c%1").arg(c);
            card.path = QString("docs/guide-%1.md").arg(c);
            card.kind = "code";
            card.source = "github";
            card.url = QString("https://github.com/acme/app/blob/main/docs/guide-%1.md").arg(c);
            card.lineStart = 10;
            card.lineEnd = 40;
            card.title = "Guide";
            card.chunk = c;
            q.cards.append(card);
        }
        q.cited = {0};
        m.questions.append(q);
    }
    m.voices = QList<VoiceEntry>{{"화자 1", QString("민수"), std::nullopt, std::nullopt}};
    if (words) {
        m.recording = SavedMeeting::Recording::kept;
        m.recordingSeconds = 3600.25;
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int count = 5000;
    QString dir;
    bool words = true, keep = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--count" && i + 1 < args.size())
            count = args[++i].toInt();
        else if (args[i] == "--dir" && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == "--no-words")
            words = false;
        else if (args[i] == "--keep")
            keep = true;
    }
    QTemporaryDir tmp;
    tmp.setAutoRemove(!keep);
    const bool generate = dir.isEmpty() || !QDir(dir).exists();
    if (dir.isEmpty())
        dir = tmp.path();
    MeetingStore store(dir);
    QElapsedTimer timer;
    if (generate) {
        QRandomGenerator rng(7);
        timer.start();
        qint64 bytes = 0;
        for (int i = 0; i < count; ++i) {
            const SavedMeeting m = hourLong(i, words, rng);
            store.write(m);
            if (i == 0)
                bytes = m.encode().size();
        }
        std::printf("wrote %d meetings of about %.0f KB each in %.2f s\n", count, bytes / 1024.0, timer.elapsed() / 1000.0);
    }
    // What the disk alone costs: every file's bytes read once, nothing decoded.
    timer.start();
    qint64 total = 0;
    for (const QString& name : QDir(dir).entryList({"*.json"}, QDir::Files)) {
        QFile f(dir + "/" + name);
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().size();
    }
    std::printf("read %.0f MB of meeting files without decoding in %.2f s\n", total / 1048576.0,
                timer.elapsed() / 1000.0);

    // The list as the application gets it: read on the library's worker, the transcripts
    // left on disk.
    timer.start();
    const double cpuBefore = cpuSeconds();
    MeetingLibrary library(store, nullptr);
    QEventLoop loop;
    QObject::connect(&library, &MeetingLibrary::loaded, &loop, &QEventLoop::quit);
    if (!library.isLoaded())
        loop.exec();
    const double loadSeconds = timer.elapsed() / 1000.0;
    const QList<SavedMeeting>& all = library.meetings();
    std::printf("loaded %lld meetings in %.2f s (%.2f ms each), %.2f s of processor time\n",
                static_cast<long long>(all.size()), loadSeconds, all.isEmpty() ? 0.0 : loadSeconds * 1000 / all.size(),
                cpuSeconds() - cpuBefore);
    // Goals for 5,000 one-hour meetings: listed in under 2 s and 500 MB; one meeting's words
    // opened in under 50 ms. The peak includes the writing of a generated archive.
    const double peak = peakMegabytes();
    std::printf("list of %lld: %.2f s (goal 2 s, %s), peak memory %.0f MB (goal 500 MB, %s)\n",
                static_cast<long long>(all.size()), loadSeconds, loadSeconds < 2.0 ? "met" : "missed", peak,
                peak < 500 ? "met" : "missed");

    const SavedMeeting* largest = nullptr;
    for (const SavedMeeting& m : all)
        if (!largest || m.linesOnDisk + m.transcript.size() > largest->linesOnDisk + largest->transcript.size())
            largest = &m;
    if (largest) {
        timer.start();
        const std::optional<SavedMeeting> whole = library.whole(largest->id);
        const double openMs = timer.nsecsElapsed() / 1e6;
        qint64 wordCount = 0;
        for (const TranscriptLine& l : whole->transcript)
            wordCount += l.words ? l.words->size() : 0;
        std::printf("opened one meeting's words (%lld words) in %.1f ms (goal 50 ms, %s)\n",
                    static_cast<long long>(wordCount), openMs, openMs < 50 ? "met" : "missed");
        const Calendar calendar = Calendar::inZone(QTimeZone("Asia/Seoul"));
        timer.start();
        const QString md = whole->markdown(calendar, QDateTime::currentDateTimeUtc());
        std::printf("exported the largest meeting (%lld lines) as %lld characters of Markdown in %.1f ms\n",
                    static_cast<long long>(whole->transcript.size()), static_cast<long long>(md.size()),
                    timer.nsecsElapsed() / 1e6);
    }
    return 0;
}
