#pragma once
// Tells when the screens change: a screen added or removed, or a screen's geometry or
// available area changing (a panel, a new resolution). Changes that come together, as
// when a monitor is unplugged, are told once, after the toolkit has finished with them
// (it moves the windows of a removed screen to the primary one after announcing it).
#include <QObject>
#include <QRect>

class QScreen;

namespace velmo {

class ScreenWatch : public QObject {
    Q_OBJECT
public:
    explicit ScreenWatch(QObject* parent = nullptr);

    // Whether a window's frame lies wholly on the screens as they are now.
    static bool holds(const QRect& frame);

signals:
    void changed();

private:
    void watch(QScreen* screen);
    void schedule();

    bool pending_ = false;
};

}  // namespace velmo
