#pragma once
// A live meeting on test doubles: an engine link the test drives, the loopback fake server
// as the engine's HTTP side, a scripted sound source, the virtual clock, and a real
// library and vault in a temporary folder.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <qcoro/qcorotimer.h>
#include <vector>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "audio/capture/SoundSource.h"
#include "audio/cutting/Utterancer.h"
#include "meeting/EngineLink.h"
#include "meeting/MeetingModel.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "support/LogWatch.h"
#include "platform/PlatformError.h"
#include "platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

class FakeEngine final : public EngineLink {
public:
    State state() const override { return state_; }
    std::optional<EngineClient> client() const override { return client_; }
    void retry() override {
        ++retries;
        set(State::starting(), std::nullopt);
        if (failAgainOnRetry)
            set(State::failed(failAgainOnRetry->message), std::nullopt);
    }
    void setOnChange(std::function<void(const State&)> f) override { onChange_ = std::move(f); }

    void ready(int port) { set(State::ready(), EngineClient(port, QStringLiteral("tok"))); }
    // Ready as a real engine process is.
    void readyAt(const EngineClient& client) { set(State::ready(), client); }
    void starting() { set(State::starting(), std::nullopt); }
    void fail(const QString& message) { set(State::failed(message), std::nullopt); }

    int retries = 0;
    std::optional<State> failAgainOnRetry;

private:
    void set(State s, std::optional<EngineClient> c) {
        client_ = std::move(c);
        if (s == state_)
            return;
        state_ = s;
        if (onChange_)
            onChange_(s);
    }
    State state_ = State::starting();
    std::optional<EngineClient> client_;
    std::function<void(const State&)> onChange_;
};

// A source whose start the test scripts: it may fail, or wait until released.
class ScriptedSource final : public SoundSource {
public:
    QCoro::Task<void> start(Utterancer*) override {
        ++starts;
        while (gated && !released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (failWith)
            throw *failWith;
    }
    void stop() override { ++stops; }
    bool paused() const override { return paused_; }
    void setPaused(bool p) override { paused_ = p; }

    std::optional<PlatformError> failWith;
    bool gated = false;
    bool released = false;
    int starts = 0;
    int stops = 0;
    bool paused_ = false;
};

inline std::string json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

inline FakeHttpServer::Reply reply(const QJsonObject& o, int delayMs = 0, int status = 200) {
    FakeHttpServer::Reply r;
    r.status = status;
    r.body = json(o);
    r.delayMs = delayMs;
    return r;
}

// Where the fixture's meeting session takes each utterance's sound.
inline const std::string sessionAudio = "/sessions/s1/audio";

inline FakeHttpServer::Reply heardReply(const QString& id, const QString& text, QJsonObject extra = {},
                                        int delayMs = 0) {
    QJsonObject o{{"text", text}, {"fired", false}};
    if (!id.isEmpty())
        o.insert("utterance_id", id);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return reply(o, delayMs);
}

inline QJsonObject card(const QString& id, std::optional<int> chunk = std::nullopt, const QString& source = "repo") {
    QJsonObject c{{"id", id},          {"path", "src/" + id + ".cpp"}, {"kind", "code"}, {"source", source},
                  {"line_start", 1},   {"line_end", 9},                {"title", id},    {"snippet", "body of " + id},
                  {"score", 0.9},      {"local_path", "/tmp/" + id}};
    if (chunk)
        c.insert("chunk", *chunk);
    return c;
}

struct MeetingFixture {
    QTemporaryDir dir;
    VirtualClock clock;
    std::unique_ptr<UserDefaults> defaults;
    FakeEngine engine;
    FakeHttpServer server;
    std::unique_ptr<VoiceVault> vault;
    std::unique_ptr<MeetingLibrary> library;
    std::unique_ptr<MeetingModel> model;
    // What the program logs while the fixture lives, from whichever thread.
    LogWatch log;
    std::vector<AnalyticsEvent> events;

    explicit MeetingFixture(QStringList arguments = {}) {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        vault = std::make_unique<VoiceVault>(dir.filePath("people"), [] { return true; });
        library = std::make_unique<MeetingLibrary>(MeetingStore(dir.filePath("meetings")), vault.get(),
                                                   QList<SavedMeeting>{});
        library->setClock(&clock);
        model = std::make_unique<MeetingModel>(&engine, library.get(), vault.get(), &clock, defaults.get(), arguments);
        model->analyticsSink = [this](const AnalyticsEvent& e) { events.push_back(e); };
        server.on("POST", "/sessions", reply({{"session_id", "s1"}}));
        server.on("POST", "/sessions/s1/ledger", reply({{"items", QJsonArray()}}));
    }
    ~MeetingFixture() {
        model.reset();
        // Idle keep-alive connections would hold the fake server's shutdown for seconds.
        Http::manager().clearConnectionCache();
        EngineClient::dropConnections();
        drainEvents();
    }

    std::shared_ptr<ScriptedSource> startMeeting(MeetingMode mode = MeetingMode::inPerson) {
        engine.ready(server.port());
        auto source = std::make_shared<ScriptedSource>();
        model->start(mode, source, false, false, ATrigger::menu);
        waitUntil([&] { return !model->state().isStarting(); });
        return source;
    }
    // Hands the model an utterance as the cutter would.
    void say(int startMs = 0, std::optional<int> gap = std::nullopt, std::optional<Speaker> speaker = std::nullopt,
             int bytes = 44 + 32 * 1000) {
        Utterancer::Utterance u;
        u.wav = QByteArray(bytes, '\0');
        u.gap = gap;
        u.speaker = speaker;
        u.startMs = startMs;
        model->utterancer()->onUtterance(u);
        drainEvents();  // the hand-over reaches the model as a queued call
    }
    // The replies handed back, and the writes they made on the disk.
    bool settled(int timeoutMs = kPatienceMs) {
        return waitUntil([&] { return model->pendingHears() == 0 && library->writesPending() == 0; }, timeoutMs);
    }
    bool logged(const QString& line, int timeoutMs = kPatienceMs) {
        return waitUntil([&] { return log.lines().contains(line); }, timeoutMs);
    }
    bool loggedStart(const QString& prefix) const {
        for (const QString& l : log.lines())
            if (l.startsWith(prefix))
                return true;
        return false;
    }
    // Puts `m` and waits for the meetings folder's writer to tell its write: what a test
    // reads or writes in the folder after (the file, a recording beside it) finds it there.
    void putWritten(const SavedMeeting& m) {
        library->put(m);
        waitUntil([&] { return library->writesPending() == 0; });
    }
    std::vector<FakeHttpServer::Request> requests(const std::string& path) const { return server.requests("POST", path); }
    const SavedMeeting* saved(const QString& id) const { return library->find(id); }
    template <typename P>
    int count() const {
        int n = 0;
        for (const AnalyticsEvent& e : events)
            if (e.as<P>())
                ++n;
        return n;
    }
    template <typename P>
    const P* last() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (auto p = it->as<P>())
                return p;
        return nullptr;
    }
};

}  // namespace velmo::test
