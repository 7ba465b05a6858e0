#pragma once
// The live Notion connection: connects through the authorisation relay, keeps the
// connection in memory and in the secret store, renews the token when the engine reports
// it refused, and hands every change to the engine through `push`. One per process, owned
// by the index keeper; main thread only.
#include <QDateTime>
#include <optional>
#include <qcoro/qcorotask.h>

#include "connectors/common/ConnectionLink.h"
#include "connectors/notion/NotionConnect.h"
#include "connectors/notion/NotionConnection.h"

namespace velmo {

class NotionLink : public ConnectionLink<NotionConnection> {
    Q_OBJECT
public:
    // Renewals closer together than this are not tried.
    static constexpr qint64 renewalSpacingSeconds = 600;

    // Reads the stored connection when `load` is true (through NotionStore).
    explicit NotionLink(bool load = false, QObject* parent = nullptr);

    // The relay client; tests replace its transport and sleep.
    NotionConnect api;

    // Starts an attempt: opens the relay's start page and waits for the outcome. A running
    // attempt is abandoned silently.
    Q_INVOKABLE void connect();
    // Abandons a running attempt; the saved connection stays.
    Q_INVOKABLE void cancel() { cancelWaiting(); }
    // Forgets the connection here and in the engine (Notion itself is not told).
    QCoro::Task<void> disconnect();
    // Renews the token through the relay, at most once in ten minutes. Never throws.
    QCoro::Task<void> renew();

    // The Korean message of a failed attempt.
    static QString message(NotionConnectError error);
};

}  // namespace velmo
