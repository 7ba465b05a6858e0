#pragma once
// The player capsule's decisions: which face shows, the speed label, the listen button's
// length, and the progress bar's fill and seek arithmetic. QML binds to them.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmo {

class CapsuleRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "notice" while another meeting runs, "player" while the player holds this meeting,
    // else "listen".
    Q_INVOKABLE static QString face(bool dimmed, const QString& playerMeeting, const QString& meeting);
    // "1×", "1.5×", "2×": one decimal only when the rate has a fraction.
    Q_INVOKABLE static QString rateLabel(float rate);
    // The recording's length on the listen button, whole milliseconds (the fraction
    // dropped); empty when the length is unknown.
    static QString listenLength(const std::optional<double>& seconds);
    // The played share of the bar, 0…1; 0 without a duration.
    Q_INVOKABLE static double fraction(qint64 position, qint64 duration);
    // Where a press or drag at `x` of a bar `width` wide seeks to; none (undefined in QML)
    // without a duration or a width.
    static std::optional<qint64> seekMs(double x, double width, qint64 duration);
    Q_INVOKABLE static QVariant seekTo(double x, double width, qint64 duration);
    // The player's time label, for the views.
    Q_INVOKABLE static QString timeLabel(qint64 ms);
};

}  // namespace velmo
