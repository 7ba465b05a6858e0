#pragma once
// The engine's configuration as a settings page last fetched it: GET /config when the
// page appears and again at every change of the engine's state, the earlier fetch
// cancelled. Absent while the engine has no client or when a fetch failed.
#include <QObject>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/replies/EngineConfig.h"
#include "platform/Cancellation.h"

namespace velmo {

class EngineProcess;

class EngineConfigFetch : public QObject {
    Q_OBJECT
public:
    explicit EngineConfigFetch(QObject* parent = nullptr);

    const std::optional<EngineConfig>& config() const { return config_; }

    // Follows `engine` from now on and fetches at once; null forgets the engine.
    void watch(EngineProcess* engine);
    // Fetches again, cancelling a fetch still running; `done` runs once this one ended.
    void reload(std::function<void()> done = {});

signals:
    void changed();

private:
    static QCoro::Task<void> run(QPointer<EngineConfigFetch> self, quint64 generation, std::stop_token token,
                                 std::function<void()> done);
    void set(std::optional<EngineConfig> config);

    QPointer<EngineProcess> engine_;
    QMetaObject::Connection watch_;
    std::optional<EngineConfig> config_;
    TaskSlot fetch_;
};

}  // namespace velmo
