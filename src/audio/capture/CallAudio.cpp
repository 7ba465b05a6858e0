#include "audio/capture/CallAudio.h"

#include <array>
#include <charconv>
#include <cmath>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "audio/capture/ProcessTapSource.h"
#include "audio/capture/SystemAudioSource.h"
#include "platform/Preferences.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "platform/UserDefaults.h"

namespace velmo {

const QString CallAudio::lastCheckKey = QStringLiteral("callAudio.lastCheck");
const QString CallAudio::screenCaptureKey = QStringLiteral("callAudio.screenCapture");

QString CallAudio::heard() { return Notifier::callAudioHeardName; }

void CallAudio::postHeard() { Notifier::shared().post(heard()); }

CallAudioState CallAudio::parse(const QString& stored) {
    const QStringList words = stored.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return CallAudioState::unknown;
    return callAudioStateFromRaw(words.first()).value_or(CallAudioState::unknown);
}

CallAudioState CallAudio::lastState(const UserDefaults& defaults) {
    const auto text = defaults.stringValue(lastCheckKey);
    return text ? parse(*text) : CallAudioState::unknown;
}

CallAudioState CallAudio::lastState() { return lastState(UserDefaults::standard()); }

QString CallAudio::stored(CallAudioState state, const QDateTime& when) {
    return rawValue(state) + QLatin1Char(' ') + json::formatDate(when);
}

void CallAudio::record(CallAudioState state, UserDefaults& defaults, const Clock& clock) {
    const QString text = stored(state, clock.now());
    // The tap records from its capture thread; the store belongs to the main thread.
    if (defaults.thread() == QThread::currentThread()) {
        defaults.set(lastCheckKey, text);
    } else {
        QPointer<UserDefaults> target(&defaults);
        QMetaObject::invokeMethod(
            &defaults,
            [target, text] {
                if (target)
                    target->set(lastCheckKey, text);
            },
            Qt::QueuedConnection);
    }
}

void CallAudio::record(CallAudioState state) { record(state, UserDefaults::standard(), *Clock::system()); }

void CallAudio::resetPermission(UserDefaults& defaults) {
    // No system tool keeps a permission for this: the stored state is all there is.
    defaults.remove(lastCheckKey);
    Log::info(QStringLiteral("call audio permission reset (0)"));
}

void CallAudio::resetPermission() { resetPermission(UserDefaults::standard()); }

namespace {
std::optional<QString>& dumpPath() {
    static std::optional<QString> path;
    return path;
}
}  // namespace

void CallAudio::setDumpPath(std::optional<QString> path) { dumpPath() = std::move(path); }

std::unique_ptr<CallAudioSource> CallAudio::make(const UserDefaults& defaults) {
    if (Preferences::flag(defaults, Preferences::callAudioScreenCapture))
        return std::make_unique<SystemAudioSource>(dumpPath());
    return std::make_unique<ProcessTapSource>();
}

std::unique_ptr<CallAudioSource> CallAudio::make() { return make(UserDefaults::standard()); }

std::vector<float> CallAudio::mono(std::span<const Buffer> buffers) {
    std::vector<float> out;
    for (const Buffer& b : buffers) {
        if (!b.data)
            continue;
        const size_t c = static_cast<size_t>(std::max(b.channels, 1));
        const size_t values = b.bytes / sizeof(float);
        const size_t frames = values / c;
        if (out.empty()) {
            if (values < c)
                continue;
            out.assign(frames, 0.0f);
        }
        const size_t n = std::min(out.size(), frames);
        for (size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (size_t k = 0; k < c; ++k)
                sum += b.data[i * c + k];
            out[i] += sum / static_cast<float>(c);
        }
    }
    if (buffers.size() >= 2) {
        const float count = static_cast<float>(buffers.size());
        for (float& v : out)
            v /= count;
    }
    return out;
}

namespace {

template <typename T>
QString shortest(T value) {
    if (!std::isfinite(value))
        return QString::number(static_cast<double>(value));
    if (value == 0)
        return QStringLiteral("0.0");
    std::array<char, 64> buf{};
    const T magnitude = std::abs(value);
    // Plain digits for everyday magnitudes, an exponent for the very small and very large.
    const bool plain = magnitude >= static_cast<T>(1e-4) && magnitude < static_cast<T>(1e16);
    const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buf.data(), static_cast<qsizetype>(result.ptr - buf.data()));
    if (plain && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

QString CallAudio::decimal(double value) { return shortest(value); }
QString CallAudio::decimal(float value) { return shortest(value); }

}  // namespace velmo
