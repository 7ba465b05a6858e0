/*
 * Tries a connection on a detached thread and turns its outcome into one of three answers, which
 * line() then puts into words. Caller and thread meet only in one State, guarded by its mutex, and
 * whichever lets go of it last frees it.
 */
#include "platform/DisplayAnswer.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <xcb/xcb.h>

namespace velmo::DisplayAnswer {

Answer ask(const QString& display, std::chrono::milliseconds within) {
    struct State {
        std::mutex lock;
        std::condition_variable done;
        std::optional<Answer> answer;
    };
    // Shared, because the wait may give up first: a late thread still locks and notifies a living
    // State.
    auto state = std::make_shared<State>();
    auto connect = [state, name = display.toLocal8Bit()] {
        // Made and ended here: a connection the server never answers stays with this thread.
        xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
        // xcb_connect() returns an object even when it fails, so the error is read from it, before
        // the disconnect frees it.
        const Answer answer = xcb_connection_has_error(connection) ? Answer::refused : Answer::answers;
        xcb_disconnect(connection);
        const std::lock_guard<std::mutex> held(state->lock);
        state->answer = answer;
        state->done.notify_all();
    };
    try {
        std::thread(connect).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the toolkit's own connection will tell.
        return Answer::answers;
    }
    std::unique_lock<std::mutex> held(state->lock);
    // The predicate catches an answer stored before the wait began and ignores spurious wakeups.
    if (!state->done.wait_for(held, within, [&] { return state->answer.has_value(); }))
        return Answer::silent;
    return *state->answer;
}

QString line(const QString& display, Answer answer, std::chrono::milliseconds within) {
    switch (answer) {
    case Answer::silent:
        // Dividing by 1000.0 keeps fractions: 5000 ms reads "5", 1500 ms "1.5".
        return QStringLiteral("velmo: the display %1 does not answer: the X server took the connection but said nothing "
                              "within %2 s. Start Velmo from the desktop session it is to show its windows on, or set "
                              "DISPLAY to that session's display.\n")
            .arg(display)
            .arg(within.count() / 1000.0);
    case Answer::refused:
        return QStringLiteral("velmo: the display %1 cannot be opened: no X server there, or it refused the "
                              "connection. Start Velmo from the desktop session it is to show its windows on, or set "
                              "DISPLAY to that session's display.\n")
            .arg(display);
    case Answer::answers:
        break;
    }
    return {};
}

}  // namespace velmo::DisplayAnswer
