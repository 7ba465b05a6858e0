#pragma once
// The one step every busy mark takes: ten times a second (Kit::pulseStepMs) while at
// least one shown mark holds it, and not at all otherwise. Marks that step on it change
// in the same instant, so a window showing several of them, made at different moments,
// draws one frame a step for all of them rather than one for each; with no holder no
// timer is set, so an idle app wakes for nothing.
#include <QObject>
#include <QSet>

#include "platform/Clock.h"

namespace velmo {

class PulseTicker : public QObject {
    Q_OBJECT
public:
    // The process's one ticker.
    static PulseTicker& shared();

    explicit PulseTicker(QObject* parent = nullptr);
    ~PulseTicker() override;

    // The process's clock unless a test hands in its own. A step under way moves to it.
    void setClock(Clock* clock);

    // `holder` wants the steps (again holding is a no-op); the first holder starts them.
    void hold(const QObject* holder);
    // `holder` no longer wants them; when the last lets go the timer stops.
    void release(const QObject* holder);

    int holders() const { return static_cast<int>(holders_.size()); }
    // Whether a step is pending: exactly while someone holds the ticker.
    bool running() const { return armed_; }
    // Steps taken since the process started.
    qint64 ticks() const { return ticks_; }

signals:
    // A step: every holder moves now.
    void ticked();

private:
    void arm(qint64 ms);
    void disarm();
    void fire();

    Clock* clock_;
    QSet<const QObject*> holders_;
    Clock::TimerId timer_ = 0;
    bool armed_ = false;
    // The clock's elapsed milliseconds when the steps started: they fall a step apart from it.
    qint64 origin_ = 0;
    qint64 ticks_ = 0;
};

}  // namespace velmo
