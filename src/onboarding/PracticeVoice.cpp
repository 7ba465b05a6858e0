/*
 * Makes the audio for a practice line, either from a recorded clip or from a speech program, and
 * plays files through one ClipPlayer. Both routes end the same way: samples are decoded, resampled
 * to 16 kHz, padded with silence and written to a uniquely named WAV. Decoding and writing run on
 * worker threads through static functions that touch no object state, while the coroutines wait
 * without blocking. Since the object can be destroyed during such a wait, the coroutines hold a
 * QPointer to themselves or work from local copies. Failures come back as an empty optional.
 */
#include "onboarding/PracticeVoice.h"


#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoroprocess.h>

#include "audio/cutting/Wav.h"
#include "audio/recording/RecordingReader.h"
#include "onboarding/ClipPlayer.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

QString tempFolder(const QString& given) { return given.isEmpty() ? QDir::tempPath() : given; }

// Goes through uchar so bytes above 127 are not sign-extended. There is no bounds check: the
// caller must make sure four bytes exist at the offset, as readWav() does before each use.
quint32 le32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

}  // namespace

// options_ is declared before player_, so it is already filled when its sink is read here; the
// moved-from parameter must not be used for that.
PracticeVoice::PracticeVoice(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), player_(new ClipPlayer(options_.sink, this)) {}

PracticeVoice::PracticeVoice(QObject* parent) : PracticeVoice(Options{}, parent) {}

PracticeVoice::~PracticeVoice() = default;

const QHash<QString, QString>& PracticeVoice::recorded() {
    static const QHash<QString, QString> table{
        {QStringLiteral("음, 재시도 다 실패한 이벤트는 어디로 가요? 혹시 아는 분 있어요?"), QStringLiteral("practice-sample")},
        {QStringLiteral("음, 이 프로젝트는 어떻게 실행해요? 혹시 아는 분 있어요?"), QStringLiteral("practice-run")},
        {QStringLiteral("음, 테스트는 어떻게 돌려요? 혹시 아는 분 있어요?"), QStringLiteral("practice-test")},
        {QStringLiteral("음, 설치는 어떻게 해요? 혹시 아는 분 있어요?"), QStringLiteral("practice-install")},
        {QStringLiteral("음, 배포는 어떻게 해요? 혹시 아는 분 있어요?"), QStringLiteral("practice-deploy")},
        {QStringLiteral("음, 환경 변수는 어디서 설정해요? 혹시 아는 분 있어요?"), QStringLiteral("practice-env")},
        {QStringLiteral("음, API 키는 어디에 둬요? 혹시 아는 분 있어요?"), QStringLiteral("practice-apikey")},
    };
    return table;
}

// The line must match a table key exactly, punctuation included. An unknown line and a clip file
// that is not on disk both give an empty path, which sends render() to the synthesizer.
QString PracticeVoice::clipPath(const QString& line) const {
    const auto it = recorded().find(line);
    if (it == recorded().end())
        return {};
    const QString folder = options_.clips.isEmpty()
                               ? Paths::shareDir() + QStringLiteral("/velmo/practice")
                               : options_.clips;
    const QString path = QDir(folder).filePath(*it + QStringLiteral(".mp3"));
    return QFile::exists(path) ? path : QString();
}

// The explicit option wins, then the stored preference, then espeak-ng. It is looked up for each
// spoken line, so a changed preference applies to the next one. speak() passes the same arguments
// whichever program is chosen, so a replacement has to accept them.
QString PracticeVoice::synthesizer() const {
    if (!options_.synthesizer.isEmpty())
        return options_.synthesizer;
    const QString stored = Preferences::text(UserDefaults::standard(), Preferences::speechSynthesizer);
    return stored.isEmpty() ? QStringLiteral("espeak-ng") : stored;
}

QCoro::Task<std::optional<PracticeVoice::Rendered>> PracticeVoice::render(QString line) {
    QPointer<PracticeVoice> self(this);
    const QString clip = clipPath(line);
    if (!clip.isEmpty()) {
        const QString dir = options_.tempDir;
        // The worker gets copies of the path and folder and calls a static function, so it can
        // finish even if this object is destroyed first.
        QFuture<std::optional<QString>> reading = QtConcurrent::run([clip, dir] { return feed(clip, dir); });
        auto waiting = qCoro(reading).waitForFinished();
        const std::optional<QString> fed = co_await std::move(waiting);
        if (!self)
            co_return std::nullopt;
        if (fed)
            co_return Rendered{*fed, clip};
    }
    // Reached when there is no clip, or when the clip could not be converted. Here one WAV serves
    // both purposes, so the user hears the padding too; with a clip the user hears the original
    // file.
    auto speaking = speak(line);
    const std::optional<QString> spoken = co_await std::move(speaking);
    if (!spoken)
        co_return std::nullopt;
    co_return Rendered{*spoken, *spoken};
}

void PracticeVoice::play(const QString& path) { player_->play(path); }

std::optional<QString> PracticeVoice::feed(const QString& path, const QString& tempDir) {
    std::vector<float> samples;
    int from = 0;
    try {
        RecordingReader reader;
        reader.setAveragesChannels(true);
        // A practice clip Velmo ships, which a package may keep as a link.
        reader.open(path, RecordingReader::fileRate, BoundedFile::Links::follow);
        from = reader.rate();
        // An empty block marks the end of the file. If a PlatformError comes midway, the samples
        // read so far are dropped rather than written as a cut-off line.
        for (;;) {
            const std::vector<float> block = reader.read(65536);
            if (block.empty())
                break;
            samples.insert(samples.end(), block.begin(), block.end());
        }
    } catch (const PlatformError&) {
        return std::nullopt;
    }
    const std::vector<float> out = resample(samples, from, rate);
    return write(out, tempDir);
}

std::vector<float> PracticeVoice::resample(std::span<const float> x, double from, double to) {
    if (from <= 0 || x.empty())
        return {};
    if (from == to)
        return {x.begin(), x.end()};
    // Doubling 3 samples from 8000 to 16000 gives m = 6. Output 1 sits at p = 0.5, halfway between
    // x[0] and x[1]; output 5 sits at p = 2.5, where the next index would be 3 and is held at 2,
    // so it repeats x[2] instead of reading past the end.
    const auto m = static_cast<size_t>(std::floor(static_cast<double>(x.size()) * to / from));
    std::vector<float> y(m);
    for (size_t i = 0; i < m; ++i) {
        const double p = static_cast<double>(i) * from / to;
        const auto k = static_cast<size_t>(std::floor(p));
        const size_t k2 = std::min(k + 1, x.size() - 1);
        const auto f = static_cast<float>(p - static_cast<double>(k));
        y[i] = (1 - f) * x[k] + f * x[k2];
    }
    return y;
}

std::optional<QString> PracticeVoice::write(std::span<const float> samples, const QString& tempDir) {
    // Has to come before the padding, or an empty input would become a file of pure silence. One
    // second of speech, 16000 samples, grows to 3200 + 16000 + 4800 = 24000, or 1.5 s.
    if (samples.empty())
        return std::nullopt;
    std::vector<float> padded(static_cast<size_t>(leadIn), 0.0f);
    padded.insert(padded.end(), samples.begin(), samples.end());
    padded.insert(padded.end(), static_cast<size_t>(tail), 0.0f);
    const QString name = QStringLiteral("velmo-practice-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    const QString path = QDir(tempFolder(tempDir)).filePath(name);
    if (!Wav::write(path, padded, rate))
        return std::nullopt;
    return path;
}

// Walks the RIFF chunks from byte 12, skipping those it does not know. The format chunk has to
// come before the data chunk, because channels, bits and rate are still zero until then and the
// data is refused.
std::optional<PracticeVoice::Pcm> PracticeVoice::readWav(const QByteArray& bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = le32(bytes, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            if (le16(bytes, body) != 1)  // PCM only
                return std::nullopt;
            channels = le16(bytes, body + 2);
            sampleRate = static_cast<int>(le32(bytes, body + 4));
            bits = le16(bytes, body + 14);
        } else if (id == "data") {
            if (channels <= 0 || bits != 16 || sampleRate <= 0)
                return std::nullopt;
            // A writer that never came back to fix its sizes leaves them open: take what is there.
            const qsizetype end = (size == 0 || body + size > bytes.size()) ? bytes.size() : body + size;
            // A frame holds one 16-bit sample per channel, so stereo advances 4 bytes and reads
            // the first 2. A partial frame at the end is left out.
            const qsizetype frame = 2 * channels;
            Pcm pcm;
            pcm.rate = sampleRate;
            for (qsizetype p = body; p + frame <= end; p += frame)
                pcm.samples.push_back(static_cast<float>(static_cast<qint16>(le16(bytes, p))) / 32767.0f);
            return pcm;
        }
        // Chunks are padded to even length: a 5-byte chunk with its body at 44 puts the next
        // header at 50, not 49.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// The limit applies separately to starting and to finishing, so with the default of 15 s the two
// waits can add up to about 30 s.
QCoro::Task<std::optional<QString>> PracticeVoice::speak(QString line) {
    QPointer<PracticeVoice> self(this);
    const QString dir = tempFolder(options_.tempDir);
    const QString spoken = QDir(dir).filePath(QStringLiteral("velmo-speech-") +
                                              QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav"));
    const QString program = synthesizer();
    const int limit = options_.synthesisLimitMs;
    // The voice may be gone by the time the synthesizer is done: nothing of it is read
    // after the first wait.
    const QString tempDir = options_.tempDir;
    auto process = std::make_unique<QProcess>();
    // The line goes in on standard input, so one beginning with "-" is never an option.
    process->start(program, {QStringLiteral("-v"), QStringLiteral("ko"), QStringLiteral("-b"), QStringLiteral("1"),
                             QStringLiteral("--stdin"), QStringLiteral("-w"), spoken});
    auto starting = qCoro(*process).waitForStarted(std::chrono::milliseconds(limit));
    const bool started = co_await std::move(starting);
    if (!started) {
        Log::info(QStringLiteral("practice voice: ") + program + QStringLiteral(" did not start"));
        co_return std::nullopt;
    }
    process->write(line.toUtf8() + '\n');
    // Closing the channel signals the end of input; a program that reads standard input to its end
    // would otherwise wait until the limit.
    process->closeWriteChannel();
    auto finishing = qCoro(*process).waitForFinished(std::chrono::milliseconds(limit));
    const bool finished = co_await std::move(finishing);
    if (!finished) {
        Log::info(QStringLiteral("practice voice: ") + program + QStringLiteral(" gave no speech in time"));
        process->kill();
        // Gives the killed process up to a second to end before its output file is removed. Unlike
        // the waits above, this one blocks.
        process->waitForFinished(1000);
        QFile::remove(spoken);
        co_return std::nullopt;
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        Log::info(QStringLiteral("practice voice: ") + program + QStringLiteral(" failed"));
        QFile::remove(spoken);
        co_return std::nullopt;
    }
    // Reading, resampling and writing happen away from the main thread.
    QFuture<std::optional<QString>> converting = QtConcurrent::run([spoken, tempDir]() -> std::optional<QString> {
        QFile file(spoken);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        // Removed before parsing, so the raw speech file goes whether or not it proves usable. A
        // file that could not be opened leaves bytes empty, which readWav() refuses.
        QFile::remove(spoken);
        const std::optional<Pcm> pcm = readWav(bytes);
        if (!pcm)
            return std::nullopt;
        return write(resample(pcm->samples, pcm->rate, rate), tempDir);
    });
    auto waiting = qCoro(converting).waitForFinished();
    std::optional<QString> written = co_await std::move(waiting);
    // With the object gone the caller gets nothing, so no one would learn the path of the new WAV;
    // it is deleted here.
    if (!self) {
        if (written)
            QFile::remove(*written);
        co_return std::nullopt;
    }
    co_return written;
}

}  // namespace velmo
