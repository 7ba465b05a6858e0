#pragma once
// The live Google Drive connection: signs in through the browser with a redirect to a
// one-shot loopback listener (PKCE), keeps the connection in the secret store, hands it to
// the engine, renews its access token before it runs out or when the engine reports it
// refused (one renewal at a time), mutes shared drives and disconnects. One per process,
// owned by the index keeper; main thread only.
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/common/ConnectionLink.h"
#include "connectors/gdrive/GDriveConnect.h"
#include "connectors/gdrive/GDriveConnection.h"
#include "connectors/gdrive/LoopbackReply.h"

namespace velmo {

class GDriveLink : public ConnectionLink<GDriveConnection> {
    Q_OBJECT
public:
    // A token with less than this left is renewed.
    static constexpr double renewBeforeSeconds = 2400;
    static constexpr qint64 renewalSpacingSeconds = 60;
    // How long a sign-in waits for the browser's redirect.
    static constexpr double redirectWaitSeconds = 300;

    // Where the browser is sent back to, and the wait for it.
    struct Listening {
        QString redirect;  // "http://127.0.0.1:<port>"
        std::function<QCoro::Task<LoopbackReply>(std::stop_token)> reply;
    };

    // With `load` the kept connection is read while being created (through GDriveStore).
    explicit GDriveLink(bool load, QObject* parent = nullptr);

    GDriveConnect api;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // The redirect wait's timer; on the continuous clock unless a test sets another.
    OAuth::Sleep sleep = OAuth::defaultSleep();
    // Prepares the redirect target of one sign-in: a LoopbackListener by default.
    std::function<QCoro::Task<Listening>(QString state)> listen;

    Q_INVOKABLE void connect();
    QCoro::Task<void> disconnect();
    // Stores the shared drives to leave out of search (sorted) and hands the change to the
    // engine.
    QCoro::Task<void> setMuted(QStringList drives);
    // Forced renewal after the engine reported the token refused, at most once a minute.
    // Never throws.
    QCoro::Task<void> renew();

    static QString message(GDriveConnectError error);
    // A LoopbackListener for `state`, started.
    static QCoro::Task<Listening> listenOnLoopback(QString state);

private:
    QCoro::Task<void> attempt(QString state, QString verifier, std::stop_token token);
    // The redirect raced against the wait's timer; the loser is cancelled.
    QCoro::Task<LoopbackReply> redirected(Listening listening, std::stop_token token);
    QCoro::Task<void> refreshNow(bool force);
};

}  // namespace velmo
