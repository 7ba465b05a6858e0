#pragma once
// A connector link with its typed connection: the one in use (`saved`), and the actions the
// owner may replace: `push` hands a connection (or none after a disconnect) to the engine,
// `open` shows an address in the browser, `keep` and `forget` persist and remove the
// stored connection, `load` reads it. Renewals run single-flight through `renewal`.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/SecretWorker.h"
#include "connectors/common/ConnectorLink.h"
#include "platform/Log.h"
#include "platform/UrlOpener.h"

namespace velmo {

template <typename Connection>
class ConnectionLink : public ConnectorLink {
public:
    using Push = std::function<QCoro::Task<void>(std::optional<Connection>)>;

    // `name` starts the link's log lines. With `loadNow` the kept connection is read
    // (through `load`) while being created.
    ConnectionLink(QString name, bool loadNow, QObject* parent) : ConnectorLink(parent), name_(std::move(name)) {
        if (loadNow)
            saved_ = load();
    }

    const std::optional<Connection>& saved() const { return saved_; }
    void setSaved(std::optional<Connection> connection) {
        if (saved_ == connection)
            return;
        saved_ = std::move(connection);
        emit savedChanged();
    }
    bool isConnected() const override { return saved_.has_value(); }
    const QString& name() const { return name_; }

    // Hands a new connection (or none after a disconnect) to the engine; set by the keeper.
    Push push = [](std::optional<Connection>) -> QCoro::Task<void> { co_return; };
    // Called once after a connect has succeeded; set by the keeper.
    std::function<void()> onConnected = [] {};
    // Shows an address in the user's browser.
    std::function<void(const QUrl&)> open = [](const QUrl& url) { UrlOpener::current().open(url); };
    // Persists the connection; false when the store refused it (it then lives in memory).
    std::function<bool(const Connection&)> keep = [](const Connection&) { return true; };
    // Removes the stored connection; never fails towards the caller.
    std::function<void()> forget = [] {};
    // Reads the stored connection.
    std::function<std::optional<Connection>()> load = [] { return std::optional<Connection>(); };
    // The token renewal itself (forced or when due).
    std::function<QCoro::Task<void>(bool force)> renewal = [](bool) -> QCoro::Task<void> { co_return; };

    // Renews the access token when due (always when forced). A call while a renewal runs
    // waits for that one instead of starting another. Never throws.
    QCoro::Task<void> fresh(bool force) {
        auto flying = singleFlight([this, force]() { return renewal(force); });
        co_await std::move(flying);
    }
    // The engine reported the token refused: renews when a connection is kept.
    QCoro::Task<void> renew() {
        if (!saved_)
            co_return;
        auto renewing = fresh(true);
        co_await std::move(renewing);
    }

    // Reads the stored connection through `load`: on the keyring's worker when the store is
    // the keyring's (the main thread waits on no keyring), else at once.
    QCoro::Task<std::optional<Connection>> loadStored() {
        if (!inKeyring_ || !inKeyring_())
            co_return load();
        auto reading = SecretWorker::run<std::optional<Connection>>(load);
        co_return co_await std::move(reading);
    }

    // Debugging only: shows the given values, as a new generation; nothing is kept or pushed.
    void preview(std::optional<Connection> connection, bool lostNow, ConnectorPhase phaseNow) {
        advanceGeneration();
        setSaved(std::move(connection));
        setLost(lostNow);
        setPhase(std::move(phaseNow));
    }

protected:
    // Persists through `keep`, logging a refusal: the connection then lasts this run only.
    void keepLogged(const Connection& connection) {
        if (!keep(connection))
            keepRefused(connection);
    }
    // A refused save, told at once by a store kept in this process, or later by the keyring.
    virtual void keepRefused(const Connection&) {
        Log::info(name_ + QStringLiteral(": the keychain did not take the connection, kept in memory"));
    }

    // `load`, `keep` and `forget` over `Store` (NotionStore, LinearStore, GDriveStore). The
    // keyring answers over D-Bus, or not at all: its calls go to its worker, in the order
    // they were made, and never hold the main thread; a save it refuses is told to
    // `keepRefused` on the main thread later. A store kept in this process is used at once.
    template <typename Store>
    void keepIn() {
        inKeyring_ = [] { return SecretWorker::outside(Store::store()); };
        load = [] { return Store::load(); };
        keep = [this](const Connection& connection) {
            const auto save = [connection] {
                try {
                    Store::save(connection);
                    return true;
                } catch (...) {
                    return false;
                }
            };
            if (!inKeyring_())
                return save();
            SecretWorker::queue<bool>(save).then(this, [this, connection](bool kept) {
                if (!kept)
                    keepRefused(connection);
            });
            return true;  // taken: a refusal comes later
        };
        forget = [this] {
            if (!inKeyring_()) {
                Store::remove();
                return;
            }
            SecretWorker::queue<bool>([] {
                Store::remove();
                return true;
            });
        };
    }

private:
    QString name_;
    std::optional<Connection> saved_;
    std::function<bool()> inKeyring_;
};

}  // namespace velmo
