#include "app/LaunchFolders.h"

#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/ReadOnlyLaunch.h"
#include "platform/Paths.h"

namespace velmo {

namespace {

// Runs `work` on a thread of its own and waits for it at most `within`. `work` says which
// folder it touches as it goes (`at`), so that when it has not come back the folder whose
// disk holds it is known. The thread is never waited for beyond the bound: it ends when the
// system lets it, and what it made then is dropped with its state.
template <typename Result>
std::optional<Result> within(const std::function<Result(const std::function<void(const QString&)>& at)>& work,
                             std::chrono::milliseconds bound, QString* silent) {
    struct State {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        QString at;
        std::optional<Result> result;
    };
    auto state = std::make_shared<State>();
    auto run = [state, work] {
        Result result = work([&state](const QString& folder) {
            const std::lock_guard<std::mutex> held(state->lock);
            state->at = folder;
        });
        const std::lock_guard<std::mutex> held(state->lock);
        state->result = std::move(result);
        state->finished = true;
        state->done.notify_all();
    };
    // The thread takes no signal: one held inside the system by a disk is no place for the
    // process's quit to land, which the main thread takes in order.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // No thread to be had: the touches are made here, without a bound.
    if (!started)
        run();
    std::unique_lock<std::mutex> held(state->lock);
    if (!state->done.wait_for(held, bound, [&] { return state->finished; })) {
        *silent = state->at;
        return std::nullopt;
    }
    return std::move(state->result);
}

}  // namespace

LaunchFolders::OwnFolders LaunchFolders::ownFolders() {
    return {Paths::configDir(), Paths::stateDir(), Paths::runtimeDir()};
}

QString LaunchFolders::touchOwn(const OwnFolders& folders, std::chrono::milliseconds bound) {
    QString silent;
    within<bool>(
        [folders](const std::function<void(const QString&)>& at) {
            at(folders.config);
            FolderLock::reach(folders.config, true);
            at(folders.state);
            FolderLock::reach(folders.state, true);
            if (!folders.runtime.isEmpty()) {
                at(folders.runtime);
                FolderLock::reach(folders.runtime, false);
            }
            return true;
        },
        bound, &silent);
    return silent;
}

LaunchFolders::Outcome LaunchFolders::touch(const Folders& folders, std::chrono::milliseconds bound) {
    Outcome out;
    auto touched = within<std::shared_ptr<Touched>>(
        [folders](const std::function<void(const QString&)>& at) {
            auto t = std::make_shared<Touched>();
            at(folders.meetings);
            t->meetingsLock = std::make_unique<FolderLock>();
            if (!t->meetingsLock->acquire(folders.meetings) && t->meetingsLock->failure() == FolderLock::Failure::inUse)
                t->meetingsEnding = FolderLock::ending(folders.meetings);
            at(folders.engine);
            t->engineLock = std::make_unique<FolderLock>();
            if (!t->engineLock->acquire(folders.engine) && t->engineLock->failure() == FolderLock::Failure::inUse)
                t->engineEnding = FolderLock::ending(folders.engine);
            at(folders.people);
            t->peopleFailure = FolderLock::probe(folders.people, &t->peopleError);
            at(folders.meetings);
            t->meetingsReadable = ReadOnlyLaunch::readable(folders.meetings);
            return t;
        },
        bound, &out.silent);
    if (touched)
        out.touched = std::move(**touched);
    return out;
}

LaunchFolders::Endings LaunchFolders::endings(const Folders& folders, std::chrono::milliseconds bound) {
    Endings out;
    auto found = within<Endings>(
        [folders](const std::function<void(const QString&)>& at) {
            Endings e;
            at(folders.meetings);
            e.meetings = FolderLock::ending(folders.meetings);
            at(folders.engine);
            e.engine = FolderLock::ending(folders.engine);
            return e;
        },
        bound, &out.silent);
    if (found)
        return *found;
    return out;
}

QString LaunchFolders::silentLine(const QString& shownFolder, std::chrono::milliseconds bound) {
    return QStringLiteral("velmo: the disk of %1 does not answer: nothing came back from it within %2 s. If it is a "
                          "network share or an external disk, reconnect it; otherwise restart the computer. Velmo "
                          "does not start until the disk answers.\n")
        .arg(shownFolder)
        .arg(bound.count() / 1000.0);
}

QString LaunchFolders::silentHeading(const QString& shownFolder) {
    return shownFolder + QStringLiteral(" 폴더의 디스크가 응답하지 않아요");
}

QString LaunchFolders::silentMessage() {
    return QStringLiteral("네트워크 공유나 외장 디스크라면 다시 연결해 주세요. 그래도 응답하지 않으면 컴퓨터를 다시 "
                          "시작해 주세요. 디스크가 응답할 때까지 Velmo를 열 수 없어요.");
}

}  // namespace velmo
