#pragma once
// Where the shimmer's band stands now: read from the clock on every frame the view asks
// (refresh()), so every shimmer with the same period moves in step whenever it appeared.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class Clock;

class ShimmerPhase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double period READ period WRITE setPeriod NOTIFY changed)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(double band READ band NOTIFY changed)
    Q_PROPERTY(double offset READ offset NOTIFY changed)
public:
    // Seconds since 2001-01-01 00:00 UTC of the clock's wall time.
    static double referenceSeconds(const Clock& clock);

    explicit ShimmerPhase(QObject* parent = nullptr);

    // The process's clock unless a test hands in its own.
    void setClock(Clock* clock);

    double period() const { return period_; }
    void setPeriod(double period);
    double width() const { return width_; }
    void setWidth(double width);
    double band() const;
    double offset() const { return offset_; }

    // Reads the clock again.
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    Clock* clock_;
    double period_ = 1.6;
    double width_ = 0;
    double offset_ = 0;
};

}  // namespace velmo
