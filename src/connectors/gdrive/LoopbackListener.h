#pragma once
// A one-shot HTTP listener on 127.0.0.1 (port chosen by the system) that catches Google's
// redirect after the user's consent: every request is answered with a small page, and the
// first one that carries this attempt's state and a code or an error is handed to the one
// waiter of `reply()`; then the listener stops accepting. One listener per sign-in attempt,
// main thread only. Any local program can connect, so each connection is bounded: a few
// seconds to live, one request of at most `maxRequestBytes` kept, and at most
// `maxConnections` open at once. A connection over the cap closes the oldest one (after
// serving what it has sent by then, its page sent ahead of the close), so that programs
// holding connections open cannot keep the browser's redirect out.
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/gdrive/LoopbackReply.h"

class QTcpServer;

namespace velmo {

class Clock;

class LoopbackListener : public QObject {
    Q_OBJECT
public:
    // Only this much of a request is read: one receive.
    static constexpr qint64 maxRequestBytes = 16384;
    // A connection is closed this long after it was accepted, answered or not.
    static constexpr qint64 connectionDeadlineMs = 5000;
    static constexpr int maxConnections = 16;

    // `clock` times the connection deadline (the process clock when none is given).
    explicit LoopbackListener(QString state, QObject* parent = nullptr, Clock* clock = nullptr);
    ~LoopbackListener() override;

    // Starts listening on 127.0.0.1 only; returns the port. Throws when it cannot listen.
    quint16 start();
    // Waits for the redirect; a reply that came before the call is returned at once. Stopping
    // `token` closes the listener and ends the wait with Cancelled, also when it was stopped
    // before the call.
    QCoro::Task<LoopbackReply> reply(std::stop_token token = {});
    bool isListening() const;
    int openConnections() const { return int(open_.size()); }

private:
    struct Waiter;
    void accept();
    void serve(QTcpSocket* socket);
    void close();

    QTcpServer* server_;
    Clock* clock_;
    QString state_;
    // An open connection: what closes it, its socket, and whether its request was served.
    struct Connection {
        std::function<void()> cut;
        QPointer<QTcpSocket> socket;
        std::shared_ptr<bool> served;
    };
    // By the order they came in (oldest first).
    std::map<quint64, Connection> open_;
    quint64 accepted_ = 0;
    std::shared_ptr<Waiter> done_;
    std::optional<LoopbackReply> early_;
};

}  // namespace velmo
