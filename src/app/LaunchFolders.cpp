#include "app/LaunchFolders.h"

#include <algorithm>
#include <cerrno>
#include <QFileInfo>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "app/ReadOnlyLaunch.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace velmo {

namespace {

// How many times thread `thread` of this process has waited so far (the system's count of
// its voluntary context switches), or nothing when the system does not say. A thread held
// inside a call by a disk that does not answer waits once and is not woken; one served by
// a slow disk is woken as each of its calls (each read or write under them) comes back,
// and waits again at the next: the count moves. Read from the system's own table, which
// no disk holds.
std::optional<long long> timesWaited(pid_t thread) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/status", int(thread));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[4096];
    ssize_t got = -1;
    do
        got = ::read(fd, text, sizeof text - 1);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    text[got] = '\0';
    const char* line = std::strstr(text, "\nvoluntary_ctxt_switches:");
    if (!line)
        return std::nullopt;
    return std::strtoll(line + std::strlen("\nvoluntary_ctxt_switches:"), nullptr, 10);
}

// Said once a call came back after the launch had waited a bound: the disk answers, slowly.
void tellSlow(const QString& folder, std::chrono::milliseconds bound, std::chrono::milliseconds whole) {
    const QString line = LaunchFolders::slowLine(Paths::display(folder), bound, whole);
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
    Log::info(QStringLiteral("launch: ") + line.trimmed().mid(7));
}

// Runs `work` on a thread of its own and waits for it as long as it moves: until it has
// made no progress (no call of it came back, no new folder begun) for `bound`, and at most
// `whole`. `work` says which folder it touches as it goes (`at`), so that when it has not
// come back the folder whose disk holds it is known, and whether that disk is silent or
// only slow. The thread is never waited for beyond the bounds: it ends when the system
// lets it, and what it made then is dropped with its state.
template <typename Result>
std::optional<Result> within(const std::function<Result(const std::function<void(const QString&)>& at)>& work,
                             std::chrono::milliseconds bound, std::chrono::milliseconds whole, QString* silent,
                             bool* slow) {
    struct State {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        pid_t thread = 0;
        QString at;
        std::optional<Result> result;
    };
    auto state = std::make_shared<State>();
    auto run = [state, work] {
        {
            const std::lock_guard<std::mutex> held(state->lock);
            state->thread = ::gettid();
        }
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
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point moved = start;
    std::optional<long long> waits;
    QString at;
    bool toldSlow = false;
    const auto look = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(bound / 20),
                                 std::chrono::milliseconds(1), std::chrono::milliseconds(100));
    std::unique_lock<std::mutex> held(state->lock);
    for (;;) {
        if (state->done.wait_for(held, look, [&] { return state->finished; }))
            return std::move(state->result);
        const pid_t thread = state->thread;
        const QString now = state->at;
        held.unlock();
        const std::optional<long long> count = thread ? timesWaited(thread) : std::nullopt;
        const Clock::time_point when = Clock::now();
        if (now != at || (count && count != waits)) {
            moved = when;
            at = now;
            waits = count;
        }
        held.lock();
        if (state->finished)
            continue;
        const bool quiet = when - moved >= bound;
        if (quiet || when - start >= whole) {
            *silent = state->at;
            if (slow)
                *slow = !quiet;
            return std::nullopt;
        }
        if (!toldSlow && moved - start >= bound) {
            toldSlow = true;
            const QString folder = state->at;
            held.unlock();
            tellSlow(folder, bound, whole);
            held.lock();
        }
    }
}

}  // namespace

LaunchFolders::OwnFolders LaunchFolders::ownFolders() {
    return {Paths::configDir(), Paths::stateDir(), Paths::runtimeDir(), Paths::cacheDir()};
}

QString LaunchFolders::touchOwn(const OwnFolders& folders, std::chrono::milliseconds bound,
                                std::chrono::milliseconds whole, bool* slow) {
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
            if (!folders.cache.isEmpty()) {
                at(folders.cache);
                FolderLock::reach(folders.cache, true);
            }
            return true;
        },
        bound, whole, &silent, slow);
    return silent;
}

LaunchFolders::Outcome LaunchFolders::touch(const Folders& folders, std::chrono::milliseconds bound,
                                            std::chrono::milliseconds whole) {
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
        bound, whole, &out.silent, &out.slow);
    if (touched)
        out.touched = std::move(**touched);
    return out;
}

namespace {

// The notes of the Velmos still ending that hold `folders`' locks: aside first, and, with
// `onDisk`, in the lock files of those that have none aside.
LaunchFolders::Endings endingsOf(const LaunchFolders::Folders& folders, bool onDisk, std::chrono::milliseconds bound,
                                 std::chrono::milliseconds whole) {
    LaunchFolders::Endings out;
    auto found = within<LaunchFolders::Endings>(
        [folders, onDisk](const std::function<void(const QString&)>& at) {
            LaunchFolders::Endings e;
            at(folders.runtime);
            e.meetings = FolderLock::endingAside(folders.meetings, folders.runtime);
            e.engine = FolderLock::endingAside(folders.engine, folders.runtime);
            if (onDisk && !e.meetings) {
                at(folders.meetings);
                e.meetings = FolderLock::ending(folders.meetings);
            }
            if (onDisk && !e.engine) {
                at(folders.engine);
                e.engine = FolderLock::ending(folders.engine);
            }
            return e;
        },
        bound, whole, &out.silent, &out.slow);
    if (found)
        return *found;
    return out;
}

}  // namespace

LaunchFolders::Endings LaunchFolders::endings(const Folders& folders, std::chrono::milliseconds bound,
                                              std::chrono::milliseconds whole) {
    return endingsOf(folders, true, bound, whole);
}

LaunchFolders::Endings LaunchFolders::waiting(const Folders& folders, std::chrono::milliseconds bound,
                                              std::chrono::milliseconds whole) {
    return endingsOf(folders, false, bound, whole);
}

std::unique_ptr<HousekeepingLock> LaunchFolders::housekeeping(const QString& path, QString* silent, bool* slow,
                                                              std::chrono::milliseconds bound,
                                                              std::chrono::milliseconds whole) {
    auto taken = within<std::shared_ptr<std::unique_ptr<HousekeepingLock>>>(
        [path](const std::function<void(const QString&)>& at) {
            at(QFileInfo(path).absolutePath());
            auto lock = std::make_shared<std::unique_ptr<HousekeepingLock>>(std::make_unique<HousekeepingLock>(path));
            (*lock)->tryAcquire();
            return lock;
        },
        bound, whole, silent, slow);
    if (!taken)
        return nullptr;
    return std::move(**taken);
}

QString LaunchFolders::silentLine(const QString& shownFolder, bool slow, std::chrono::milliseconds bound,
                                  std::chrono::milliseconds whole) {
    // A slow disk answers: reconnecting or restarting is no remedy for it.
    if (slow)
        return QStringLiteral("velmo: the disk of %1 answers too slowly: its calls come back, but what the launch asks of "
                              "it took more than %2 s. Velmo does not start on it; launch it again once the disk is less "
                              "busy, or keep the folder on a faster disk.\n")
            .arg(shownFolder)
            .arg(whole.count() / 1000.0);
    return QStringLiteral("velmo: the disk of %1 does not answer: nothing came back from it within %2 s. If it is a "
                          "network share or an external disk, reconnect it; otherwise restart the computer. Velmo "
                          "does not start until the disk answers.\n")
        .arg(shownFolder)
        .arg(bound.count() / 1000.0);
}

QString LaunchFolders::slowLine(const QString& shownFolder, std::chrono::milliseconds bound,
                                std::chrono::milliseconds whole) {
    return QStringLiteral("velmo: the disk of %1 answers slowly: its calls come back, but not all of what the launch asks "
                          "of it within %2 s; the launch waits for it up to %3 s.\n")
        .arg(shownFolder)
        .arg(bound.count() / 1000.0)
        .arg(whole.count() / 1000.0);
}

QString LaunchFolders::silentHeading(const QString& shownFolder, bool slow) {
    if (slow)
        return shownFolder + QStringLiteral(" 폴더의 디스크가 너무 느려요");
    return shownFolder + QStringLiteral(" 폴더의 디스크가 응답하지 않아요");
}

QString LaunchFolders::silentMessage(bool slow) {
    if (slow)
        return QStringLiteral("디스크가 응답은 하지만 너무 느려서 Velmo를 열 수 없어요. 디스크가 덜 바쁠 때 다시 열거나, "
                              "폴더를 더 빠른 디스크로 옮겨 주세요.");
    return QStringLiteral("네트워크 공유나 외장 디스크라면 다시 연결해 주세요. 그래도 응답하지 않으면 컴퓨터를 다시 "
                          "시작해 주세요. 디스크가 응답할 때까지 Velmo를 열 수 없어요.");
}

}  // namespace velmo
