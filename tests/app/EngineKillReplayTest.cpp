// ctest-labels: dbus, keyring
// A replayed meeting whose engine program is killed twice while it runs, as a user's engine
// might crash: the meeting goes on with the restarted engine, keeps every line the engine
// gave, marks as unheard exactly the speech no engine took, and its notes cover the whole
// transcript, not only what the last engine heard.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "archive/records/SavedMeeting.h"
#include "support/AppLaunch.h"
#include "support/MeetingFiles.h"
#include "support/SpeechFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

constexpr int kUtterances = 9;
constexpr qint64 kQuietMs = 1500;

// The length of a 16 kHz mono 16-bit WAV file's sound, in ms (from its data chunk).
qint64 wavMs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0 || bytes.size() < data + 8)
        return -1;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + data + 4);
    const quint32 size = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    return qint64(size) * 1000 / 32000;
}

// Where each utterance lies in the replayed sound, in ms.
struct Spoken {
    qint64 start = 0;
    qint64 end = 0;
};

// Writes dir/speech.wav: kUtterances short Korean sentences with quiet between them.
std::optional<QList<Spoken>> makeSpeech(const QString& dir) {
    const QString quiet = dir + "/quiet.wav";
    if (!runTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", quiet, "trim", "0", QString::number(kQuietMs / 1000.0)}))
        return std::nullopt;
    QStringList parts;
    QList<Spoken> spoken;
    qint64 at = 0;
    for (int i = 0; i < kUtterances; ++i) {
        const QString raw = dir + QString("/raw%1.wav").arg(i);
        const QString cut = dir + QString("/u%1.wav").arg(i);
        if (!runTool("espeak-ng", {"-v", "ko", "-w", raw, QString("%1번 안건은 그대로 가기로 정했습니다").arg(i + 1)}) ||
            !runTool("sox", {raw, "-r", "16000", "-c", "1", "-b", "16", cut}))
            return std::nullopt;
        at += kQuietMs;
        const qint64 length = wavMs(cut);
        if (length <= 0)
            return std::nullopt;
        spoken.append(Spoken{at, at + length});
        at += length;
        parts << quiet << cut;
    }
    parts << quiet << quiet << (dir + "/speech.wav");
    if (!runTool("sox", parts))
        return std::nullopt;
    return spoken;
}

// The engine's scripted replies: each engine program reads the script when it starts, so
// each gets its own, and every line tells which engine heard it. Every reply is a decision,
// which the engine's notes list line by line. With `slowSecond` the second reply takes
// 8 s, so that the engine can be killed while it holds that utterance.
bool writeScript(const QString& dir, const QString& engine, bool slowSecond) {
    QJsonArray replies;
    for (int i = 0; i < kUtterances; ++i) {
        QJsonObject reply{{"text", QString("%1 엔진이 들은 %2번째 안건은 정했습니다").arg(engine).arg(i + 1)}, {"voice", "v1"}};
        if (slowSecond && i == 1)
            reply.insert("delay_ms", 8000);
        replies.append(reply);
    }
    QFile script(dir + "/script.json");
    return script.open(QIODevice::WriteOnly) &&
           script.write(QJsonDocument(QJsonObject{{"loop", true}, {"replies", replies}}).toJson()) > 0;
}

bool heardBy(const SavedMeeting& m, const QString& engine) {
    for (const TranscriptLine& l : m.transcript)
        if (l.text.startsWith(engine + " "))
            return true;
    return false;
}

// The utterance a piece of the recording belongs to: the one it overlaps most, or -1.
int utteranceAt(const QList<Spoken>& spoken, qint64 from, qint64 to) {
    int best = -1;
    qint64 most = 0;
    for (int i = 0; i < spoken.size(); ++i) {
        const qint64 overlap = std::min(to, spoken[i].end + 300) - std::max(from, spoken[i].start - 300);
        if (overlap > most) {
            most = overlap;
            best = i;
        }
    }
    return best;
}

}  // namespace

class EngineKillReplayTest : public QObject {
    Q_OBJECT
private slots:
    void aMeetingOutlivesTwoEngineKills() {
        if (!SpeechFixture::toolsAvailable())
            QSKIP("espeak-ng and sox are needed to make the speech");
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const std::optional<QList<Spoken>> spoken = makeSpeech(d);
        QVERIFY(spoken);
        QVERIFY(writeScript(d, "첫째", true));
        // Recorded, so that speech no engine took is marked in the recording.
        QVERIFY(QDir().mkpath(d + "/config/velmo"));
        QFile defaults(d + "/config/velmo/defaults.json");
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"recordMeetings": true})");
        defaults.close();

        auto env = AppLaunch::environment(d);
        env.insert("HOME", d + "/home");
        env.insert("VELMO_ENGINE_SCRIPT", d + "/script.json");
        const QString meetings = d + "/meetings";
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo.start(QStringLiteral(VELMO_BIN_DIR "/velmo"),
                    {"--mode", "inperson", "--replay", d + "/speech.wav", "--meetings-dir", meetings});
        QVERIFY(velmo.waitForStarted(5000));
        auto finish = qScopeGuard([&] {
            if (velmo.state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(velmo.processId()), SIGTERM);
                if (!velmo.waitForFinished(20000))
                    velmo.kill();
            }
        });

        // Each time the running engine has given a line (the record on disk follows later),
        // the next engine's script is laid out, and the running one is killed while it
        // holds the next utterance (handed about 5 s after the line, answered 8 s later).
        const QStringList engines{"첫째", "둘째", "셋째"};
        qsizetype since = 0;
        for (int kill = 0; kill < 2; ++kill) {
            const bool heard = waitUntil(
                [&] {
                    return AppLaunch::log(d).indexOf(" heard ", since) >= 0 || velmo.state() == QProcess::NotRunning;
                },
                60000);
            QVERIFY2(heard && velmo.state() == QProcess::Running, qPrintable(AppLaunch::log(d)));
            QVERIFY(writeScript(d, engines[kill + 1], kill == 0));
            QTest::qWait(7000);
            const qint64 engine = AppLaunch::engineOf(velmo.processId());
            QVERIFY(engine > 0);
            QCOMPARE(::kill(static_cast<pid_t>(engine), SIGKILL), 0);
            since = AppLaunch::log(d).size();
        }

        // The replay's end ends the meeting; its notes come from the third engine.
        std::optional<SavedMeeting> saved;
        const bool closed = waitUntil(
            [&] {
                saved = onlyMeeting(meetings);
                return (saved && saved->end && saved->notes != SavedMeeting::Notes::waiting) ||
                       velmo.state() == QProcess::NotRunning;
            },
            120000);
        const QString log = AppLaunch::log(d);
        QVERIFY2(closed && saved && saved->end, qPrintable(log));
        QCOMPARE(saved->notes, SavedMeeting::Notes::done);
        for (const QString& engine : engines)
            QVERIFY2(heardBy(*saved, engine), qPrintable(engine + "\n" + log));

        // Every utterance is either a line or unheard, never both and never neither.
        QList<QStringList> covered(spoken->size());
        for (const TranscriptLine& l : saved->transcript) {
            QVERIFY(l.audioAt);
            const qint64 lineEnd = l.words && !l.words->isEmpty() ? l.words->last().end : *l.audioAt + 500;
            const int at = utteranceAt(*spoken, *l.audioAt, lineEnd);
            QVERIFY2(at >= 0, qPrintable(QString("line at %1 ms: %2").arg(*l.audioAt).arg(l.text)));
            covered[at].append("line " + l.key);
        }
        const QList<AudioSpan> unheard = saved->unheard.value_or(QList<AudioSpan>());
        for (const AudioSpan& s : unheard) {
            const int at = utteranceAt(*spoken, s.start, s.end);
            QVERIFY2(at >= 0, qPrintable(QString("unheard %1-%2 ms over no speech").arg(s.start).arg(s.end)));
            covered[at].append(QString("unheard %1-%2").arg(s.start).arg(s.end));
        }
        QString layout;
        for (int i = 0; i < covered.size(); ++i)
            layout += QString("%1 (%2-%3 ms): %4\n").arg(i).arg(spoken->at(i).start).arg(spoken->at(i).end).arg(covered[i].join(", "));
        qInfo().noquote() << "where each utterance went:\n" + layout;
        for (const QStringList& c : covered)
            QVERIFY2(c.size() == 1, qPrintable(layout + log));
        // The utterances the killed engines held are the ones marked.
        QVERIFY2(unheard.size() >= 2, qPrintable(layout));

        // The notes are over the lines of all three engines: one decision per line.
        QCOMPARE(saved->ledger.size(), saved->transcript.size());
        for (const TranscriptLine& l : saved->transcript) {
            const bool listed = std::any_of(saved->ledger.cbegin(), saved->ledger.cend(),
                                            [&](const LedgerEntry& e) { return e.kind == "decision" && e.text == l.text; });
            QVERIFY2(listed, qPrintable(l.text));
        }
    }
};

VELMO_TEST_CLASS(EngineKillReplayTest)
#include "EngineKillReplayTest.moc"
