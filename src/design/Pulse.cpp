/*
 * Ties one mark's running state to a hold on the ticker: the ticker's signal advances the count
 * only between hold() and release(), which add and drop both the connection and the entry in the
 * ticker's set.
 */
#include "design/Pulse.h"

#include "design/Kit.h"
#include "design/PulseTicker.h"

namespace velmo {

Pulse::Pulse(QObject* parent) : QObject(parent), ticker_(&PulseTicker::shared()) {}

Pulse::~Pulse() { release(); }

void Pulse::setTicker(PulseTicker* ticker) {
    PulseTicker* next = ticker ? ticker : &PulseTicker::shared();
    if (next == ticker_)
        return;
    // release() works on ticker_, so it has to come before the pointer changes; afterwards it
    // would leave the old ticker still held.
    release();
    ticker_ = next;
    if (running_)
        hold();
}

void Pulse::setRunning(bool running) {
    if (running_ == running)
        return;
    running_ = running;
    if (running) {
        hold();
    } else {
        release();
        if (steps_ != 0) {
            steps_ = 0;
            emit stepsChanged();
        }
    }
    emit runningChanged();
}

int Pulse::interval() const { return Kit::pulseStepMs; }

void Pulse::hold() {
    connect(ticker_, &PulseTicker::ticked, this, &Pulse::step, Qt::UniqueConnection);
    ticker_->hold(this);
}

void Pulse::release() {
    disconnect(ticker_, &PulseTicker::ticked, this, &Pulse::step);
    ticker_->release(this);
}

void Pulse::step() {
    ++steps_;
    emit stepsChanged();
    emit triggered();
}

}  // namespace velmo
