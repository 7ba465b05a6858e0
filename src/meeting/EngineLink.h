#pragma once
// What the live meeting needs of the engine process: its state, its client while it is
// ready, a way to start a failed engine again, and one change callback. The shell hands
// the model the real process (wrapped by ProcessEngineLink); tests drive a fake one.
#include <functional>
#include <optional>

#include "engine/link/EngineClient.h"
#include "engine/link/EngineProcess.h"

namespace velmo {

class EngineLink {
public:
    using State = EngineProcess::State;
    virtual ~EngineLink() = default;

    virtual State state() const = 0;
    // Present exactly while the engine is ready.
    virtual std::optional<EngineClient> client() const = 0;
    // Empties the restart history, moves to starting and launches again.
    virtual void retry() = 0;
    // Called synchronously on the main thread with every real change of state.
    virtual void setOnChange(std::function<void(const State&)> onChange) = 0;
};

// The link over the application's one engine process.
class ProcessEngineLink final : public EngineLink {
public:
    explicit ProcessEngineLink(EngineProcess* process) : process_(process) {}
    State state() const override { return process_->state(); }
    std::optional<EngineClient> client() const override { return process_->client(); }
    void retry() override { process_->retry(); }
    void setOnChange(std::function<void(const State&)> onChange) override { process_->onChange = std::move(onChange); }

private:
    EngineProcess* process_;
};

}  // namespace velmo
