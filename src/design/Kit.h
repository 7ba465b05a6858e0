#pragma once
// The small decisions of the shared controls, as pure functions over plain values, and
// the same functions for QML (the singleton Kit). Views only bind to these.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "design/Theme.h"

namespace velmo {

class Kit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // A pressed control shrinks to 0.97 about its centre; under reduced motion it keeps
    // its size.
    static double pressScale(bool pressed, bool reducesMotion);
    // The filled share of a meter: NaN or ≤ 0 → 0, > 1 → 1.
    static double meterFraction(double value);

    // The text of a source chip: a code card shows the last component of its path, any
    // other card its title without Markdown emphasis, strike-through and code marks.
    static QString chipLabel(const QString& kind, const QString& path, const QString& title);
    // The symbol of a source chip: the card's own symbol when it has one (non-empty),
    // else the code symbol for code and the document symbol for everything else.
    static QString chipSymbol(const QString& kind, const QString& cardSymbol);

    // The shimmer's moving band over text `width` wide: 0.35 × width, and its offset from
    // the leading edge at `seconds` (since 2001-01-01 UTC), running evenly from −band to
    // width once every `period` seconds.
    static double shimmerBand(double width);
    static double shimmerOffset(double seconds, double period, double width);

    // A placeholder bar's pulse: the bar steps every `pulseStepMs` (ten times a second, as
    // the busy mark), so that a window waiting for text draws a frame per step rather than
    // one per display refresh. Its level after `step` steps, starting `delay` seconds
    // late: 0 until then, then up to 1 in 0.8 s and down again in 0.8 s, eased in and
    // out, sampled at the step.
    static constexpr int pulseStepMs = 100;
    static double pulseLevel(int step, double delay);

    // The avatar shows the full-colour mark from 40 points on, the ink silhouette below.
    static bool avatarFullColour(double size) { return size >= 40; }
    static double avatarMarkHeight(double size) { return avatarFullColour(size) ? size * 0.42 : size * 0.48; }

    // A connected name with an at sign (an e-mail address) is shortened in the middle,
    // any other at the end; the result is a Qt::TextElideMode.
    static int nameElide(const QString& name);

    // What a logo tile shows: "logo", "symbol" or "" (nothing); a logo wins.
    static QString logoTileShows(const QString& logo, const QString& symbol);

    // A shell command laid out in lines of at most `columns` characters, broken only at
    // its spaces: each line but the last ends in a space and a backslash (a continuation),
    // so the lines copied together still run as the one command, also where a break falls
    // inside double quotes. A word longer than a line keeps a line of its own; fewer than
    // one column, or a command that fits, stays as it is.
    static QString commandLines(const QString& command, int columns);

    // A row's trailing controls (a button, a menu, a toggle) stand beside its text while that
    // leaves the text a few words a line: `fewWords` points at the text size, some ten
    // syllables of body text. Where less is left beside them they go below the text, which
    // then takes the whole width; a row without trailing controls keeps its text whole.
    static constexpr double fewWordsPoints = 150;
    static double fewWords(double textScale) { return fewWordsPoints * textScale; }
    static bool trailingBelow(double rowWidth, double trailingWidth, double spacing, double textScale);

    using QObject::QObject;
    Q_INVOKABLE double fewWordsWidth(double textScale) const { return fewWords(textScale); }
    Q_INVOKABLE bool below(double rowWidth, double trailingWidth, double spacing, double textScale) const {
        return trailingBelow(rowWidth, trailingWidth, spacing, textScale);
    }
    Q_INVOKABLE double press(bool pressed, bool reducesMotion) const { return pressScale(pressed, reducesMotion); }
    Q_INVOKABLE double meter(double value) const { return meterFraction(value); }
    Q_INVOKABLE double pulse(int step, double delay) const { return pulseLevel(step, delay); }
    Q_INVOKABLE QString fileChipLabel(const QString& kind, const QString& path, const QString& title) const {
        return chipLabel(kind, path, title);
    }
    Q_INVOKABLE QString fileChipSymbol(const QString& kind, const QString& cardSymbol) const {
        return chipSymbol(kind, cardSymbol);
    }
    Q_INVOKABLE bool avatarFull(double size) const { return avatarFullColour(size); }
    Q_INVOKABLE double avatarHeight(double size) const { return avatarMarkHeight(size); }
    Q_INVOKABLE int elideFor(const QString& name) const { return nameElide(name); }
    Q_INVOKABLE QString logoTile(const QString& logo, const QString& symbol) const { return logoTileShows(logo, symbol); }
    Q_INVOKABLE QString command(const QString& command, int columns) const { return commandLines(command, columns); }
    // Theme.ink at `opacity`, laid over whatever is behind.
    Q_INVOKABLE QColor ink(double opacity) const {
        QColor c = Theme::ink();
        c.setAlphaF(static_cast<float>(opacity));
        return c;
    }
    // An ease-out of `seconds`, for effects whose timing is their own (the blur-in).
    Q_INVOKABLE velmo::ThemeAnimation easeOut(double seconds) const { return ThemeAnimation::easeOut(seconds); }
};

}  // namespace velmo
