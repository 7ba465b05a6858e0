#pragma once
// The live Linear connection: connects through the browser and the authorisation relay
// (PKCE), keeps the connection in the secret store, hands it to the engine, renews its
// tokens before they run out or when the engine reports them refused (one renewal at a
// time, across processes under RefreshLock), mutes teams and disconnects. One per process,
// owned by the index keeper; main thread only.
#include <QDateTime>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "connectors/common/ConnectionLink.h"
#include "connectors/linear/LinearConnect.h"
#include "connectors/linear/LinearConnection.h"
#include "connectors/linear/RefreshLock.h"
#include "connectors/linear/RefreshMarker.h"

namespace velmo {

class LinearLink : public ConnectionLink<LinearConnection> {
    Q_OBJECT
public:
    static constexpr qint64 renewalSpacingSeconds = 600;
    // A token with less than this left is renewed.
    static constexpr double renewBeforeSeconds = 3600;

    // With `load` the kept connection is read while being created (through LinearStore).
    explicit LinearLink(bool load, QObject* parent = nullptr);

    LinearConnect api;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    RefreshLock lock = RefreshLock::app();
    RefreshMarker marker = RefreshMarker::app();

    Q_INVOKABLE void connect();
    QCoro::Task<void> disconnect();
    // Stores the teams to leave out of search (sorted) and hands the change to the engine.
    QCoro::Task<void> setMuted(QStringList teams);
    // Forced renewal after the engine reported the token refused, at most once in ten
    // minutes. Never throws.
    QCoro::Task<void> renew();

    // Whether the connection lives only in memory because the store refused it.
    bool hasUnsaved() const { return unsaved_.has_value(); }

    static QString message(LinearConnectError error);

private:
    QCoro::Task<void> refreshNow(bool force);
    QCoro::Task<void> renewUnderLock(bool force, quint64 generationAtStart);
    // Keeps through `keep`, remembering a refused connection as unsaved; true when kept.
    bool keepTracked(const LinearConnection& connection);
    void keepRefused(const LinearConnection& connection) override;
    // Revokes tokens that were dropped, unless a newer connection is in use.
    void revokeDropped(const LinearConnection& connection);
    double nowSeconds() const { return LinearConnection::secondsSinceReference(now()); }

    std::optional<LinearConnection> unsaved_;
};

}  // namespace velmo
