/*
 * Relays the application-wide activation signal through each instance, for as long as that
 * instance lives.
 */
#include "onboarding/ActivationWatch.h"

#include "connectors/views/AppActivation.h"

namespace velmo {

ActivationWatch::ActivationWatch(QObject* parent) : QObject(parent) {
    connect(&AppActivation::instance(), &AppActivation::becameActive, this, &ActivationWatch::becameActive);
}

}  // namespace velmo
