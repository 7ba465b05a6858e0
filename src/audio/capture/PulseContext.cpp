/*
 * Turns libpulse's asynchronous calls into blocking ones. A query takes the loop lock, issues an
 * operation with a collector on its own stack and sleeps in waitFor() until the callback on the
 * pulse thread signals the loop; connect() sleeps in the same waitUntil(). connect() has to come
 * first, as the queries return empty results without a ready connection. Calling it again after a
 * loss builds a new context on the same loop and repeats the subscription kept in mask_. The event
 * handler has a mutex of its own, apart from the loop lock.
 */
#include "audio/capture/PulseContext.h"

#include <algorithm>

namespace velmo {

namespace {

// A null pointer becomes a null QString, so optional fields and missing properties can be passed
// straight in.
QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Collects the answers of one list or info query; the callbacks run on the pulse thread
// with the loop's lock held.
template <typename T>
struct Collect {
    pa_threaded_mainloop* loop = nullptr;
    QList<T> items;
};

// Copies every field it needs, because the struct and its strings are valid only during the
// callback.
PulseContext::SourceInfo toSource(const pa_source_info* i) {
    PulseContext::SourceInfo s;
    s.index = i->index;
    s.name = text(i->name);
    s.description = text(i->description);
    s.monitorOfSink = i->monitor_of_sink;
    s.spec = i->sample_spec;
    return s;
}

PulseContext::SinkInfo toSink(const pa_sink_info* i) {
    PulseContext::SinkInfo s;
    s.index = i->index;
    s.name = text(i->name);
    s.monitorSource = text(i->monitor_source_name);
    s.spec = i->sample_spec;
    return s;
}

PulseContext::SinkInputInfo toSinkInput(const pa_sink_input_info* i) {
    PulseContext::SinkInputInfo s;
    s.index = i->index;
    s.sink = i->sink;
    s.client = i->client;
    s.name = text(i->name);
    s.spec = i->sample_spec;
    if (i->proplist) {
        s.applicationName = text(pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_NAME));
        bool ok = false;
        // The property is text: "4242" gives 4242, while a missing or non-numeric value clears ok
        // and leaves processId at -1.
        const qint64 pid = text(pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID)).toLongLong(&ok);
        if (ok)
            s.processId = pid;
    }
    return s;
}

// The callback of a list or info query: every entry converted into `Collect::items`, and
// the waiting thread woken at the end of the list.
template <typename Info, auto convert>
void collect(pa_context*, const Info* i, int eol, void* u) {
    using Item = decltype(convert(i));
    // The collector arrives as a void pointer, so the Item named in query() must be the type
    // convert returns; the compiler cannot check this.
    auto* o = static_cast<Collect<Item>*>(u);
    if (eol == 0 && i)
        o->items.append(convert(i));
    // Positive eol ends the list and negative eol reports an error. Both must wake the waiter, or
    // a failed query would sleep until its timeout.
    if (eol != 0)
        pa_threaded_mainloop_signal(o->loop, 0);
}

// Runs one list or info query (`start` issues it with the collector) and returns what
// it collected.
template <typename Item, typename Start>
QList<Item> query(PulseContext& pulse, Start start) {
    // Declared before the lock, so it is destroyed after the unlock. The pulse thread fills it
    // while waitFor() sleeps, and waitFor() cancels an unfinished operation, so no callback writes
    // to it after the return. A failed query returns what had arrived, often an empty list.
    Collect<Item> out{pulse.mainloop(), {}};
    PulseContext::Locker lock(pulse);
    pulse.waitFor(start(&out));
    return out.items;
}

template <typename Item>
std::optional<Item> firstOf(const QList<Item>& items) {
    return items.isEmpty() ? std::nullopt : std::optional<Item>(items.first());
}

}  // namespace

PulseContext::PulseContext(QString clientName) : clientName_(std::move(clientName)) {}

PulseContext::~PulseContext() {
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        if (context_) {
            // Detached first, so that the disconnect is not reported to the handler as a lost
            // connection.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        // Stopping joins the pulse thread, which may need the lock to finish, so the lock is
        // released first. For the same reason this object must not be destroyed on the pulse
        // thread.
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

PulseContext::Locker::Locker(const PulseContext& c) : loop_(c.loop_), locked_(false) {
    // Callbacks already run with the loop lock held, and libpulse forbids locking from its own
    // thread. There, and before connect() has made a loop, the Locker does nothing and locked_
    // keeps the destructor from unlocking.
    if (loop_ && !pa_threaded_mainloop_in_thread(loop_)) {
        pa_threaded_mainloop_lock(loop_);
        locked_ = true;
    }
}

PulseContext::Locker::~Locker() {
    if (locked_)
        pa_threaded_mainloop_unlock(loop_);
}

bool PulseContext::inLoopThread() const { return loop_ && pa_threaded_mainloop_in_thread(loop_); }

void PulseContext::onState(pa_context*, void* self) {
    auto* me = static_cast<PulseContext*>(self);
    // The woken thread goes on only after this callback returns and the loop lock is free.
    pa_threaded_mainloop_signal(me->loop_, 0);
    const pa_context_state_t state = pa_context_get_state(me->context_);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        // The handler runs with this mutex held, here and in onEvent, so it must not call
        // subscribe(), which takes the same mutex.
        std::lock_guard guard(me->handlerMutex_);
        if (me->handler_)
            me->handler_(-1, PA_INVALID_INDEX);
    }
}

void PulseContext::onEvent(pa_context*, pa_subscription_event_type_t t, uint32_t idx, void* self) {
    auto* me = static_cast<PulseContext*>(self);
    std::lock_guard guard(me->handlerMutex_);
    if (me->handler_)
        me->handler_(static_cast<int>(t), idx);
}

bool PulseContext::connect(int timeoutMs, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!loop_) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_)
            return fail(QStringLiteral("cannot create the sound loop"));
        if (pa_threaded_mainloop_start(loop_) < 0)
            return fail(QStringLiteral("cannot start the sound loop"));
    }
    Locker lock(*this);
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY)
        return true;
    // A context that has failed cannot be connected again, so it is replaced. Its callbacks are
    // detached first to keep the teardown from reaching the handler.
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, clientName_.toUtf8().constData());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "ai.velmo.Velmo");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), clientName_.toUtf8().constData(), props);
    pa_proplist_free(props);
    if (!context_)
        return fail(QStringLiteral("cannot create the sound context"));
    // Set before connecting, as these state changes are what wakes the wait below.
    pa_context_set_state_callback(context_, &PulseContext::onState, this);
    pa_context_set_subscribe_callback(context_, &PulseContext::onEvent, this);
    // With no server running this fails rather than starting one.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
    // True also for a refused connection: it only says that the wait ended before the deadline.
    // The state read next separates success from refusal, and false means no answer in time.
    const bool ready = waitUntil(
        [this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        timeoutMs);
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) {
        // Subscriptions belong to a context, so a new one starts without any. handler_ is still in
        // place from subscribe().
        if (mask_ != PA_SUBSCRIPTION_MASK_NULL) {
            auto cb = [](pa_context*, int, void* u) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(u), 0); };
            waitFor(pa_context_subscribe(context_, mask_, cb, loop_));
        }
        return true;
    }
    if (!ready)
        return fail(QStringLiteral("the sound server did not answer"));
    return fail(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
}

bool PulseContext::connected() const {
    if (!context_)
        return false;
    Locker lock(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseContext::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    // Checked first, so a condition that already holds needs no timer.
    if (done())
        return true;
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } deadline{loop_};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    // A negative timeout counts as 0, which makes the timer due at once.
    pa_timeval_add(&when, static_cast<pa_usec_t>(std::max(timeoutMs, 0)) * PA_USEC_PER_MSEC);
    auto fire = [](pa_mainloop_api*, pa_time_event*, const timeval*, void* u) {
        auto* d = static_cast<Deadline*>(u);
        d->passed = true;
        pa_threaded_mainloop_signal(d->loop, 0);
    };
    pa_time_event* timer = api->time_new(api, &when, fire, &deadline);
    // The wait releases the loop lock while asleep and takes it back before returning. A signal
    // wakes every waiter, whatever it was meant for, so the condition is checked each time.
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(loop_);
    // The timer points at deadline on this stack and has to be gone before the return. The lock
    // held here keeps it from firing meanwhile.
    if (timer)
        api->time_free(timer);
    return done();
}

// Takes over the caller's reference to op. Null, which libpulse returns when a request could not
// be issued, gives false.
bool PulseContext::waitFor(pa_operation* op, int timeoutMs) {
    if (!op)
        return false;
    waitUntil(
        [this, op] {
            // A dying connection also ends the wait, so a query does not sit out its full timeout
            // when the server goes away.
            return pa_operation_get_state(op) != PA_OPERATION_RUNNING || !context_ ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        },
        timeoutMs);
    // After the cancel the callback no longer runs, which lets callers pass pointers to their own
    // locals. A cancelled operation is not DONE, so the result is false.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    const bool finished = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return finished;
}

std::optional<PulseContext::ServerInfo> PulseContext::serverInfo() {
    if (!connected())
        return std::nullopt;
    struct Out {
        pa_threaded_mainloop* loop;
        std::optional<ServerInfo> info;
    } out{loop_, std::nullopt};
    Locker lock(*this);
    auto cb = [](pa_context*, const pa_server_info* i, void* u) {
        auto* o = static_cast<Out*>(u);
        // A failed request may still complete, with a null pointer here; info then stays empty and
        // the caller gets nullopt.
        if (i)
            o->info = ServerInfo{text(i->default_source_name), text(i->default_sink_name)};
        pa_threaded_mainloop_signal(o->loop, 0);
    };
    if (!waitFor(pa_context_get_server_info(context_, cb, &out)))
        return std::nullopt;
    return out.info;
}

std::optional<PulseContext::SourceInfo> PulseContext::sourceInfo(const QString& name) {
    if (!connected() || name.isEmpty())
        return std::nullopt;
    const QByteArray n = name.toUtf8();
    // For an unknown name the server answers with an error, which collect() treats as the end of
    // an empty list, so the result is nullopt.
    return firstOf(query<SourceInfo>(*this, [&](void* out) {
        return pa_context_get_source_info_by_name(context_, n.constData(), collect<pa_source_info, toSource>, out);
    }));
}

QList<PulseContext::SourceInfo> PulseContext::sources() {
    if (!connected())
        return {};
    return query<SourceInfo>(*this, [&](void* out) {
        return pa_context_get_source_info_list(context_, collect<pa_source_info, toSource>, out);
    });
}

std::optional<PulseContext::SinkInfo> PulseContext::sinkInfo(const QString& name) {
    if (!connected() || name.isEmpty())
        return std::nullopt;
    const QByteArray n = name.toUtf8();
    return firstOf(query<SinkInfo>(*this, [&](void* out) {
        return pa_context_get_sink_info_by_name(context_, n.constData(), collect<pa_sink_info, toSink>, out);
    }));
}

QList<PulseContext::SinkInfo> PulseContext::sinks() {
    if (!connected())
        return {};
    return query<SinkInfo>(*this, [&](void* out) {
        return pa_context_get_sink_info_list(context_, collect<pa_sink_info, toSink>, out);
    });
}

QList<PulseContext::SinkInputInfo> PulseContext::sinkInputs() {
    if (!connected())
        return {};
    return query<SinkInputInfo>(*this, [&](void* out) {
        return pa_context_get_sink_input_info_list(context_, collect<pa_sink_input_info, toSinkInput>, out);
    });
}

bool PulseContext::subscribe(pa_subscription_mask_t mask, EventHandler handler) {
    {
        // Released before the loop lock is taken. The pulse thread takes this mutex while holding
        // the loop lock, so nesting them the other way round could deadlock. Once the swap is
        // done, the old handler is no longer running.
        std::lock_guard guard(handlerMutex_);
        handler_ = std::move(handler);
    }
    // Kept even without a connection: this call then returns false, and the next successful
    // connect() makes the subscription.
    mask_ = mask;
    if (!connected())
        return false;
    Locker lock(*this);
    auto cb = [](pa_context*, int, void* u) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(u), 0); };
    return waitFor(pa_context_subscribe(context_, mask, cb, loop_));
}

bool PulseContext::defaultSourceChanged(int event, QString& last) {
    // An event packs facility and type into one number. A server change is 0x17: 0x17 & 0x0F = 7
    // is the server and 0x17 & 0x30 = 0x10 is a change. The test comes first because the query
    // below blocks.
    if (event < 0 || (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER ||
        (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
        return false;
    const auto server = serverInfo();
    // On a failed query last keeps its value, so the change can still be noticed at the next
    // event.
    if (!server || server->defaultSource == last)
        return false;
    last = server->defaultSource;
    return true;
}

}  // namespace velmo
