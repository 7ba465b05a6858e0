#pragma once
// The listen step's numbers and texts: the meter's level and voice threshold, the
// call-audio probe's threshold, the application's identifier and the diagnostics the
// stuck box copies.
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace velmo::ListeningRules {

inline constexpr float levelGain = 12.0f;
inline constexpr float voiceThreshold = 0.15f;
inline constexpr float probeThreshold = 0.003f;
inline constexpr const char* applicationId = "ai.velmo.Velmo";

// The meter's level for a block's root mean square: RMS × 12, at most 1.
float level(float rms);
// Whether the block was the user's voice: RMS × 12 above 0.15.
bool heardVoice(float rms);

// Three lines: the application, the last call-audio check ("callAudio.lastCheck": its
// state word and, when readable, its time as a short time in `zone`), and the system.
QString diagnostics(const std::optional<QString>& lastCheck, const QString& system, const QLocale& locale,
                    const QTimeZone& zone);

}  // namespace velmo::ListeningRules
