#pragma once
// Watches the network path: whether a usable path exists and whether it is metered
// (expensive) or constrained. The model download waits on it; tests hand in a fake.
#include <QObject>

namespace velmo {

struct NetworkPath {
    bool satisfied = true;
    bool expensive = false;
    bool constrained = false;
    bool operator==(const NetworkPath&) const = default;
};

class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Begins reporting; every change of the path is announced with pathChanged.
    virtual void start() = 0;

signals:
    void pathChanged(velmo::NetworkPath path);
};

// The desktop's view of the network through QNetworkInformation. Reports nothing when no
// backend can tell reachability, so the path then counts as usable and unmetered.
class SystemNetworkMonitor final : public NetworkMonitor {
    Q_OBJECT
public:
    using NetworkMonitor::NetworkMonitor;
    void start() override;

private:
    void report();
    bool started_ = false;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::NetworkPath)
