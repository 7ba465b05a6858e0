/*
 * Translates Qt's network information into NetworkPath values. start() loads a backend, connects
 * three change signals to report() and calls it once; report() reads the whole state afresh each
 * time, so it does not matter which signal fired.
 */
#include "engine/models/NetworkMonitor.h"

#include <QNetworkInformation>

#include "platform/Log.h"

namespace velmo {

void SystemNetworkMonitor::start() {
    if (started_)
        return;
    // Set before the backend is tried, so a failed load is not repeated by a later start().
    started_ = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability) &&
        !QNetworkInformation::loadDefaultBackend()) {
        Log::info(QStringLiteral("network monitor: no backend, the network counts as usable"));
        return;
    }
    auto* info = QNetworkInformation::instance();
    if (!info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this, &SystemNetworkMonitor::report);
    connect(info, &QNetworkInformation::isMeteredChanged, this, &SystemNetworkMonitor::report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &SystemNetworkMonitor::report);
    // The signals only tell of changes, so the current state is sent here. It is emitted inside
    // start(): listeners must be connected before that call.
    report();
}

void SystemNetworkMonitor::report() {
    auto* info = QNetworkInformation::instance();
    if (!info)
        return;
    using R = QNetworkInformation::Reachability;
    const R reach = info->reachability();
    if (reach == R::Unknown)
        return;  // the backend cannot tell; keep the last word (or none)
    NetworkPath path;
    // Site reachability counts as usable as well; Local and Disconnected do not.
    path.satisfied = reach == R::Online || reach == R::Site;
    path.expensive = info->isMetered() || info->transportMedium() == QNetworkInformation::TransportMedium::Cellular;
    path.constrained = false;  // no desktop notion of a low-data mode
    emit pathChanged(path);
}

}  // namespace velmo
