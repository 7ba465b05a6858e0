// What a client may rely on when the engine reports a refresh's end: the engine itself,
// without the program, with its refresh worker held just after the job.
#include "TestKit.h"

#include "Engine.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

using kit::Json;
using namespace velmo::engine;

namespace {

// Holds the refresh worker after each job until let go.
class WorkerGate {
public:
    std::function<void()> hook()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_open; });
        };
    }
    // Whether the worker reached the gate; a bounded wait only tells a hang from an arrival.
    bool waitHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_held; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
    bool m_open = false;
};

// Lets the worker go when the test leaves, also on a failed check.
struct GateOpener {
    WorkerGate& gate;
    ~GateOpener() { gate.open(); }
};

} // namespace

// A client that reads "done" and at once asks for the next job gets it: the state a client
// reads and the engine's readiness change together, however late the worker runs on.
ENGINE_TEST(Index, aRefreshReportedDoneTakesTheNextJobAtOnce)
{
    const struct {
        const char* next;
        int status;
        const char* accepted; // the reply's member saying the job was taken
    } cases[] = {
        {"clear", 200, "cleared"},
        {"refresh", 200, "started"},
        {"rebuild", 200, "started"},
    };
    for (const auto& c : cases) {
        kit::TempDir root;
        EngineOptions options;
        options.indexDir = root.file("index");
        options.dataDir = root.file("data");
        AiAccess::Settings ai;
        ai.keyring = false;
        WorkerGate gate;
        {
            Engine engine(options, ai);
            const GateOpener opener{gate};
            engine.setAfterJob(gate.hook());
            engine.start();
            REQUIRE_EQ(engine.refresh().body["started"], Json(true));
            REQUIRE(gate.waitHeld());
            CHECK_EQ(engine.indexState().body["refresh"]["state"], Json("done"));
            const std::string next = c.next;
            const Reply r = next == "clear"     ? engine.clear()
                            : next == "refresh" ? engine.refresh()
                                                : engine.rebuild(Json::object());
            CHECK_EQ(next + " " + std::to_string(r.status), next + " " + std::to_string(c.status));
            CHECK_EQ(next + " " + kit::show(r.body.value(c.accepted, false)), next + " true");
        }
    }
}
