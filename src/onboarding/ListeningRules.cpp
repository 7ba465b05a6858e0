/*
 * Scales a block's RMS for the meter and the voice test, and builds the diagnostics text from the
 * stored result of the last call-audio check. The functions keep no state.
 */
#include "onboarding/ListeningRules.h"

#include <QStringList>
#include <algorithm>

#include "design/SettingsText.h"

namespace velmo::ListeningRules {

float level(float rms) { return std::min(rms * levelGain, 1.0f); }

// Compares the scaled value before any cap; the limit is an RMS of 0.0125 (0.15 / 12).
bool heardVoice(float rms) { return rms * levelGain > voiceThreshold; }

QString diagnostics(const std::optional<QString>& lastCheck, const QString& system, const QLocale& locale,
                    const QTimeZone& zone) {
    // No entry or an empty one gives an empty list, and value(0) then an empty state, which ends
    // in "없음".
    const QStringList pieces = lastCheck.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString state = pieces.value(0);
    QString check = QStringLiteral("마지막 확인 ");
    if (state == QLatin1String("granted"))
        check += QStringLiteral("들림");
    else if (state == QLatin1String("silent"))
        check += QStringLiteral("안 들림");
    else
        check += QStringLiteral("없음");
    if (pieces.size() > 1) {
        // An unreadable time is left out and the state word stays.
        if (const auto at = SettingsText::internetDate(pieces[1]))
            check += QStringLiteral(" · ") + locale.toString(at->toTimeZone(zone).time(), QLocale::ShortFormat);
    }
    return QStringList{QStringLiteral("앱 ") + QString::fromLatin1(applicationId), check, system}.join(QLatin1Char('\n'));
}

}  // namespace velmo::ListeningRules
