#pragma once
// The published state of the engine process: failed (with a Korean message for the
// user), starting or ready. Two states are equal when they are the same case and, for
// failed, carry the same message.
#include <QMetaType>
#include <QString>

namespace velmo {

struct EngineState {
    Q_GADGET
    Q_PROPERTY(bool failed READ isFailed)
    Q_PROPERTY(bool starting READ isStarting)
    Q_PROPERTY(bool ready READ isReady)
    Q_PROPERTY(QString message MEMBER message)

public:
    enum class Case { failed, starting, ready };
    Case which = Case::starting;
    QString message;  // only for failed

    static EngineState failed(QString message) { return EngineState{Case::failed, std::move(message)}; }
    static EngineState starting() { return EngineState{Case::starting, {}}; }
    static EngineState ready() { return EngineState{Case::ready, {}}; }
    bool isFailed() const { return which == Case::failed; }
    bool isStarting() const { return which == Case::starting; }
    bool isReady() const { return which == Case::ready; }
    bool operator==(const EngineState& o) const {
        return which == o.which && (which != Case::failed || message == o.message);
    }
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::EngineState)
