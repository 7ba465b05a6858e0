#include "connectors/gdrive/LoopbackListener.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <sys/socket.h>

#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace velmo {

// The suspended caller of `reply()`: resumed exactly once, with a reply or cancelled.
struct LoopbackListener::Waiter {
    std::coroutine_handle<> handle;
    std::optional<LoopbackReply> reply;
    bool resumed = false;
    std::optional<std::stop_callback<std::function<void()>>> onStop;

    // Resumes from the event loop, never from inside the code that decided it.
    static void resume(const std::shared_ptr<Waiter>& w) {
        if (w->resumed)
            return;
        w->resumed = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [w] { w->handle.resume(); });
    }
};

namespace {

// Before a served connection is cut: what is still to be written of its page goes to the
// system, and what the peer sent beyond its request is dropped unread, so that the close
// sends the page and then the end of the connection. Cut as it stands, the page would be
// thrown away with the socket's buffer, or by the reset a close with unread input sends.
void letAnswerOut(QTcpSocket& socket) {
    socket.flush();
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0)
        return;
    char unread[4096];
    for (qint64 dropped = 0; dropped < 4 * LoopbackListener::maxRequestBytes;) {
        const ssize_t n = ::recv(fd, unread, sizeof unread, MSG_DONTWAIT);
        if (n <= 0)
            break;
        dropped += n;
    }
}

struct WaitAwaiter {
    std::shared_ptr<void> keep;
    std::function<void(std::coroutine_handle<>)> suspend;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { suspend(handle); }
    void await_resume() const noexcept {}
};

}  // namespace

LoopbackListener::LoopbackListener(QString state, QObject* parent, Clock* clock)
    : QObject(parent), server_(new QTcpServer(this)), clock_(clock ? clock : Clock::system()), state_(std::move(state)) {
    connect(server_, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

LoopbackListener::~LoopbackListener() {
    server_->close();
    // A waiter left behind is ended rather than left waiting for ever.
    if (done_) {
        done_->onStop.reset();
        Waiter::resume(done_);
    }
}

quint16 LoopbackListener::start() {
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("loopback listener: " + server_->errorString().toStdString());
    return server_->serverPort();
}

bool LoopbackListener::isListening() const { return server_->isListening(); }

void LoopbackListener::close() { server_->close(); }

void LoopbackListener::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Full: the oldest connection makes room. It is judged by what it has sent first: a
        // request that arrived while this loop was busy accepting (the browser's redirect
        // among a flood) is served, not cut. Every other open one has said nothing yet or
        // been answered already.
        while (int(open_.size()) >= maxConnections) {
            const Connection oldest = open_.begin()->second;
            if (oldest.socket && !*oldest.served)
                oldest.socket->waitForReadyRead(0);
            if (!server_->isListening()) {
                // That was the redirect: its answer is left to finish, the newcomer goes.
                socket->abort();
                socket->deleteLater();
                return;
            }
            oldest.cut();
        }
        const quint64 id = ++accepted_;
        // Never more than one request's worth is buffered, however much the peer sends.
        socket->setReadBufferSize(maxRequestBytes);
        // The connection stops counting the moment it ends, by the deadline, by the peer, by
        // its destruction or by eviction, whichever comes first.
        QPointer<QTcpSocket> held(socket);
        QPointer<LoopbackListener> self(this);
        auto deadline = std::make_shared<std::optional<Clock::TimerId>>();
        auto ended = std::make_shared<bool>(false);
        auto end = [self, deadline, ended, id] {
            if (std::exchange(*ended, true) || !self)
                return;
            self->open_.erase(id);
            if (*deadline)
                self->clock_->cancel(**deadline);
        };
        auto served = std::make_shared<bool>(false);
        auto cut = [held, end, served] {
            end();
            if (held) {
                if (*served)
                    letAnswerOut(*held);
                held->abort();
                held->deleteLater();
            }
        };
        open_.emplace(id, Connection{cut, held, served});
        *deadline = clock_->callAfter(connectionDeadlineMs, [deadline, cut] {
            deadline->reset();
            cut();
        });
        connect(socket, &QObject::destroyed, this, end);
        connect(socket, &QTcpSocket::disconnected, this, end);
        // One receive per connection: whatever the first read delivers is the request.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, served] {
            if (std::exchange(*served, true))
                socket->readAll();  // drained unread, so the close does not reset the answer
            else
                serve(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackListener::serve(QTcpSocket* socket) {
    const QByteArray received = socket->read(maxRequestBytes);
    const auto got = LoopbackReply::read(LoopbackReply::requestLine(received), state_);
    socket->write(LoopbackReply::answer(got));
    // Once the answer is out, only our side closes: a peer still sending would otherwise
    // meet a reset that throws the answer away unread. The peer's close, or the deadline,
    // ends the connection.
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    });
    if (!got)
        return;
    close();
    if (done_) {
        done_->reply = got;
        Waiter::resume(std::exchange(done_, nullptr));
    } else {
        early_ = got;
    }
}

QCoro::Task<LoopbackReply> LoopbackListener::reply(std::stop_token token) {
    if (early_)
        co_return *std::exchange(early_, std::nullopt);
    if (token.stop_requested()) {
        close();
        throw Cancelled();
    }
    auto waiter = std::make_shared<Waiter>();
    done_ = waiter;
    QPointer<LoopbackListener> self(this);
    WaitAwaiter awaiter{waiter, [waiter, token, self](std::coroutine_handle<> handle) {
                            waiter->handle = handle;
                            waiter->onStop.emplace(token, std::function<void()>([waiter, self] {
                                if (self) {
                                    self->close();
                                    if (self->done_ == waiter)
                                        self->done_.reset();
                                }
                                Waiter::resume(waiter);
                            }));
                        }};
    co_await awaiter;
    waiter->onStop.reset();
    if (!waiter->reply)
        throw Cancelled();
    co_return *waiter->reply;
}

}  // namespace velmo
