/*
 * Boils sound-server events down to one changed signal without arguments: start subscribes, the
 * pulse thread queues each event to the main thread, and pulseEvent filters them there. start and
 * microphoneConnected share one connection, opened by whichever needs it first, so the microphone
 * can be asked about without watching.
 */
#include "audio/capture/InputWatch.h"

#include <QMetaObject>

#include "audio/capture/MicSource.h"
#include "audio/capture/PulseContext.h"

namespace velmo {

InputWatch::InputWatch(QObject* parent) : QObject(parent) {}

InputWatch::~InputWatch() { stop(); }

bool InputWatch::connectPulse() {
    if (!pulse_)
        pulse_ = std::make_unique<PulseContext>(QStringLiteral("Velmo inputs"));
    return pulse_->connected() || pulse_->connect(3000);
}

bool InputWatch::start() {
    if (watching_)
        return true;
    if (!connectPulse())
        return false;
    // Read before subscribing, so the first server event is compared with the default in force
    // now.
    if (const auto server = pulse_->serverInfo())
        lastDefault_ = server->defaultSource;
    watching_ = pulse_->subscribe(
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
        [this](int event, quint32) {
            // On the pulse thread: handled on the main thread, dropped with us.
            QMetaObject::invokeMethod(this, [this, event] { pulseEvent(event); }, Qt::QueuedConnection);
        });
    return watching_;
}

void InputWatch::stop() {
    if (watching_ && pulse_)
        pulse_->subscribe(PA_SUBSCRIPTION_MASK_NULL, nullptr);
    watching_ = false;
    pulse_.reset();
}

bool InputWatch::microphoneConnected() {
    if (!connectPulse())
        return false;
    return MicSource::realMicrophone(*pulse_).has_value();
}

void InputWatch::pulseEvent(int event) {
    // Events queued before stop can still arrive after it and end here.
    if (!watching_)
        return;
    if (event < 0) {  // the server went away
        emit changed();
        return;
    }
    // Facility and type are packed into one integer. A source's CHANGE event, for instance a new
    // volume, matches neither branch below and goes unreported.
    const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        if (pulse_ && pulse_->defaultSourceChanged(event, lastDefault_))
            emit changed();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE &&
               (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE)) {
        emit changed();
    }
}

}  // namespace velmo
