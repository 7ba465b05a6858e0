/*
 * Computes sizes, labels, animation levels and line breaks for controls from the arguments alone.
 * No state is kept between calls, so an animation passes its time or step each time and equal
 * input gives equal output.
 */
#include "design/Kit.h"

#include <algorithm>
#include <QStringList>
#include <cmath>

namespace velmo {

double Kit::pressScale(bool pressed, bool reducesMotion) { return pressed && !reducesMotion ? 0.97 : 1.0; }

double Kit::meterFraction(double value) {
    if (std::isnan(value) || value <= 0)
        return 0;
    return value > 1 ? 1 : value;
}

QString Kit::chipLabel(const QString& kind, const QString& path, const QString& title) {
    if (kind == QLatin1String("code"))
        return path.section(QLatin1Char('/'), -1);
    QString label = title;
    label.remove(QStringLiteral("**"));
    label.remove(QStringLiteral("~~"));
    label.remove(QLatin1Char('`'));
    return label;
}

QString Kit::chipSymbol(const QString& kind, const QString& cardSymbol) {
    if (!cardSymbol.isEmpty())
        return cardSymbol;
    return kind == QLatin1String("code") ? QStringLiteral("chevron.left.forwardslash.chevron.right")
                                         : QStringLiteral("doc.text");
}

double Kit::shimmerBand(double width) { return width * 0.35; }

double Kit::shimmerOffset(double seconds, double period, double width) {
    const double band = shimmerBand(width);
    // Written as a negation so that a NaN period also ends here, with the band parked just before
    // the text.
    if (!(period > 0) || !std::isfinite(seconds))
        return -band;
    double phase = std::fmod(seconds, period);
    // fmod keeps the sign of the time, so a negative phase is moved up into the period. For width
    // 200, period 2 and 0.5 s, the band is 70 and the offset 0.25 × 270 - 70 = -2.5.
    if (phase < 0)
        phase += period;
    return phase / period * (band + width) - band;
}

double Kit::pulseLevel(int step, double delay) {
    constexpr double half = 0.8;
    const double seconds = step * (pulseStepMs / 1000.0) - (std::isfinite(delay) ? delay : 0.0);
    // The tolerance absorbs rounding: step 3 with delay 0.3 leaves a tiny positive rest that still
    // counts as not started.
    if (seconds < 1e-9)
        return 0;
    const double phase = std::fmod(seconds, 2 * half);
    const double x = std::clamp(phase < half ? phase / half : (2 * half - phase) / half, 0.0, 1.0);
    // Without delay, step 2 gives x = 0.25 and level 0.125, and step 4 gives 0.5.
    return x < 0.5 ? 2 * x * x : 1 - (2 - 2 * x) * (2 - 2 * x) / 2;
}

int Kit::nameElide(const QString& name) {
    return name.contains(QLatin1Char('@')) ? Qt::ElideMiddle : Qt::ElideRight;
}

bool Kit::trailingBelow(double rowWidth, double trailingWidth, double spacing, double textScale) {
    if (trailingWidth <= 0)
        return false;
    return rowWidth - trailingWidth - spacing < fewWords(textScale);
}

QString Kit::commandLines(const QString& command, int columns) {
    if (columns < 1 || command.size() <= columns)
        return command;
    // The continuation's two characters stay inside the columns.
    const qsizetype room = columns - 2;
    QStringList lines;
    QString line;
    bool started = false;
    for (const QString& word : command.split(QLatin1Char(' '))) {
        // With 12 columns the room is 10, so "git commit --all" breaks after "git commit", which
        // fills 12 with its continuation.
        if (started && line.size() + 1 + word.size() > room) {
            lines << line;
            line = word;
        } else {
            if (started)
                line += QLatin1Char(' ');
            line += word;
        }
        // A leading space yields an empty first word; this flag, unlike a test for an empty line,
        // keeps that space.
        started = true;
    }
    lines << line;
    return lines.join(QStringLiteral(" \\\n"));
}

QString Kit::logoTileShows(const QString& logo, const QString& symbol) {
    if (!logo.isEmpty())
        return QStringLiteral("logo");
    if (!symbol.isEmpty())
        return QStringLiteral("symbol");
    return {};
}

}  // namespace velmo
