/*
 * Carries signals to the Qt event loop over a socket pair: onSignal() writes one byte for a
 * signal, the notifier on the other end wakes drain(), and that emits received(). writeEnd is
 * shared by the whole process because a handler is given no object; a value of 0 or more also
 * marks a SignalPipe as installed.
 */
#include "platform/SignalPipe.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Log.h"

namespace velmo {

namespace {

std::atomic<int> writeEnd{-1};

extern "C" void onSignal(int number) {
    // The handler can interrupt code that is about to read errno, so write() must not leave its
    // own value there.
    const int saved = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // Non-blocking: when the pipe is full the signal is already pending anyway.
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(QList<int> signalNumbers, QObject* parent) : QObject(parent), signals_(std::move(signalNumbers)) {
    // A second object stays inert: without a notifier, installed() is false and its destructor
    // leaves the first one's handlers and pipe alone.
    if (writeEnd.load() >= 0) {
        Log::info(QStringLiteral("signal pipe: already installed"));
        return;
    }
    // Close-on-exec: the engine and other children must not inherit the pipe.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        Log::info(QStringLiteral("signal pipe: socketpair failed (errno %1)").arg(errno));
        fds_[0] = fds_[1] = -1;
        return;
    }
    // Stored before the handlers are installed, since onSignal() drops a signal while this is -1.
    writeEnd.store(fds_[1]);
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::drain);
    for (int number : signals_) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        struct sigaction old {};
        ::sigaction(number, &action, &old);
        // Kept in the order of signals_, as the destructor pairs the two lists by index.
        previous_.append(old);
    }
}

SignalPipe::~SignalPipe() {
    if (!notifier_)
        return;
    // The old handlers come back before the descriptors close, so that a later signal does not
    // write to a closed or reused one.
    for (int i = 0; i < signals_.size(); ++i)
        ::sigaction(signals_[i], &previous_[i], nullptr);
    writeEnd.store(-1);
    delete notifier_;
    notifier_ = nullptr;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

QString SignalPipe::name(int signalNumber) {
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void SignalPipe::drain() {
    unsigned char buffer[64];
    for (;;) {
        const ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
        // The socket does not block, so an empty one gives -1 and ends the loop.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            emit received(buffer[i]);
    }
}

}  // namespace velmo
