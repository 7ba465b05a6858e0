#include "account/VelmoAccount.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "account/KeychainTokenStore.h"
#include "account/SecretWorker.h"
#include "account/SessionStore.h"
#include "account/TokenStore.h"
#include "platform/BuildOffers.h"
#include "platform/Clipboard.h"
#include "platform/Log.h"
#include "platform/SecureRandom.h"
#include "platform/Spawn.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"

namespace velmo {

const QString VelmoAccount::openFailedMessage = QStringLiteral("로그인 창을 열지 못했어요.");
const QString VelmoAccount::noServerMessage = QStringLiteral("이 빌드에서는 로그인할 수 없어요.");
const QString VelmoAccount::deniedMessage = QStringLiteral("로그인하지 않았어요.");
const QString VelmoAccount::noEmailMessage =
    QStringLiteral("GitHub에 확인된 이메일이 없어요. GitHub 설정 → Emails에서 기본 이메일을 확인해 주세요.");
const QString VelmoAccount::generalMessage = QStringLiteral("로그인하지 못했어요. 다시 시도해 주세요.");
const QString VelmoAccount::networkMessage = QStringLiteral("인터넷 연결을 확인해 주세요.");

namespace {

VelmoAccount*& sharedSlot() {
    static VelmoAccount* account = nullptr;
    return account;
}

VelmoAccount*& ownShared() {
    static VelmoAccount* account = nullptr;
    return account;
}

}  // namespace

VelmoAccount::VelmoAccount(bool load, UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults ? defaults : &UserDefaults::standard()) {
    // Keychain and user-defaults failures are ignored: the state here changes regardless.
    // The keyring's item is written on its worker, after the reads and writes asked for
    // before (so the launch's read never sees a sign-in's token, nor undoes it).
    keep = [](std::optional<QString> token) {
        TokenStore& store = SessionStore::store();
        if (SecretWorker::outside(store)) {
            auto item = std::make_shared<KeychainTokenStore>(static_cast<const KeychainTokenStore&>(store));
            spawnNow([item, token]() -> QCoro::Task<void> {
                if (token) {
                    auto saving = SecretWorker::save(item, *token);
                    co_await std::move(saving);
                } else {
                    auto removing = SecretWorker::remove(item);
                    co_await std::move(removing);
                }
            });
            return;
        }
        try {
            if (token)
                store.save(*token);
            else
                store.remove();
        } catch (...) {
        }
    };
    QPointer<UserDefaults> kept = defaults_;
    keepProvider = [kept](std::optional<ASignInWith> provider) {
        // A stand-in session store keeps nothing across launches, so neither do the defaults.
        if (!kept || !SessionStore::isKeychain())
            return;
        if (provider)
            kept->set(providerKey, rawValue(*provider));
        else
            kept->remove(providerKey);
    };
    changed = []() -> QCoro::Task<void> { co_return; };
    if (!load)
        return;
    if (SecretWorker::outside(SessionStore::store())) {
        readStored();
        return;
    }
    storedRead(SessionStore::store().read(), sessionChanges_);
}

void VelmoAccount::readStored() {
    loaded_ = false;
    ++reads_;
    auto item = std::make_shared<KeychainTokenStore>(static_cast<const KeychainTokenStore&>(SessionStore::store()));
    QPointer<VelmoAccount> self(this);
    const quint64 at = sessionChanges_;
    spawnNow([self, item, at]() -> QCoro::Task<void> {
        auto reading = SecretWorker::read(item);
        SecretWorker::Read read = co_await std::move(reading);
        if (!self)
            co_return;
        if (read.answered) {
            self->storedRead(std::move(read.value), at);
            co_return;
        }
        // The keyring took the calls and said nothing: the session is still unknown (not
        // missing), and the keyring is asked again a little later.
        self->keyringSilent();
    });
    // The clock may still be replaced by the one who made the object: the wait is timed
    // from the event loop's first turn.
    if (reads_ == 1)
        QMetaObject::invokeMethod(this, &VelmoAccount::armKeyringWait, Qt::QueuedConnection);
}

void VelmoAccount::armKeyringWait() {
    if (loaded_ || keyringTimer_ || !clock)
        return;
    QPointer<VelmoAccount> self(this);
    keyringTimer_ = clock->callAfter(SecretWorker::slowAfterMs, [self] {
        if (!self)
            return;
        self->keyringTimer_.reset();
        if (self->loaded_)
            return;
        Log::info(QStringLiteral("keyring: no answer in %1 s; the session is read when it answers")
                      .arg(SecretWorker::slowAfterMs / 1000));
        self->setKeyringWaiting(true);
    });
}

void VelmoAccount::keyringSilent() {
    if (!keyringWaiting_)
        Log::info(QStringLiteral("keyring: no answer; the session is read when it answers"));
    if (keyringTimer_ && clock)
        clock->cancel(*keyringTimer_);
    keyringTimer_.reset();
    setKeyringWaiting(true);
    if (!clock)
        return;
    QPointer<VelmoAccount> self(this);
    keyringTimer_ = clock->callAfter(keyringRetryMs, [self] {
        if (!self)
            return;
        self->keyringTimer_.reset();
        if (!self->loaded_)
            self->readStored();
    });
}

void VelmoAccount::setKeyringWaiting(bool waiting) {
    if (keyringWaiting_ == waiting)
        return;
    keyringWaiting_ = waiting;
    emit keyringWaitingChanged();
}

void VelmoAccount::storedRead(std::optional<QString> token, quint64 sessionAt) {
    // A sign-in or sign-out made while the keyring was silent is newer than what it holds.
    if (sessionAt == sessionChanges_ && token) {
        const std::optional<QString> stored = defaults_ ? defaults_->stringValue(providerKey) : std::nullopt;
        const std::optional<ASignInWith> named = stored ? fromRaw<ASignInWith>(*stored) : std::nullopt;
        setToken(token);
        setProvider(named.value_or(ASignInWith::google));
        // The session counts as changed by nobody: the read brings the launch's own.
        sessionChanges_ = sessionAt;
    }
    if (keyringWaiting_)
        Log::info(QStringLiteral("keyring: answered; the session is read"));
    finishLoading();
}

void VelmoAccount::finishLoading() {
    if (keyringTimer_ && clock)
        clock->cancel(*keyringTimer_);
    keyringTimer_.reset();
    setKeyringWaiting(false);
    if (loaded_)
        return;
    loaded_ = true;
    emit loadedChanged();
}

QCoro::Task<void> VelmoAccount::whenLoaded() {
    if (loaded_)
        co_return;
    QPointer<VelmoAccount> self(this);
    while (self && !self->loaded_) {
        // The wait ends when the session is read or when the account goes first: a wait on
        // the account's own signal would be dropped with the account and stay suspended for
        // good, and every call waiting behind it with it.
        // (The relay's long first interval only keeps it active to be awaited; should it
        // ever run out, the loop looks again and waits on.)
        QTimer relay;
        relay.setSingleShot(true);
        relay.start(std::chrono::hours(24));
        const auto wake = [&relay] { relay.start(0); };
        connect(this, &VelmoAccount::loadedChanged, &relay, wake);
        connect(this, &QObject::destroyed, &relay, wake);
        co_await relay;
    }
}

VelmoAccount::~VelmoAccount() {
    stopQuietTimer();
    if (keyringTimer_ && clock)
        clock->cancel(*keyringTimer_);
    if (sharedSlot() == this)
        sharedSlot() = nullptr;
}

VelmoAccount* VelmoAccount::shared() {
    if (VelmoAccount* account = sharedSlot())
        return account;
    if (!ownShared())
        ownShared() = new VelmoAccount(true);
    return ownShared();
}

void VelmoAccount::useShared(VelmoAccount* account) { sharedSlot() = account; }

VelmoAccount* VelmoAccount::create(QQmlEngine*, QJSEngine*) {
    VelmoAccount* account = shared();
    QJSEngine::setObjectOwnership(account, QJSEngine::CppOwnership);
    return account;
}

void VelmoAccount::setPhase(const AccountPhase& phase) {
    if (phase_ == phase)
        return;
    phase_ = phase;
    emit phaseChanged();
}

void VelmoAccount::setToken(const std::optional<QString>& token) {
    ++sessionChanges_;
    if (token_ == token)
        return;
    token_ = token;
    emit tokenChanged();
}

void VelmoAccount::setInfo(const std::optional<AccountInfo>& info) {
    if (info_ == info)
        return;
    info_ = info;
    emit infoChanged();
}

void VelmoAccount::setProvider(std::optional<ASignInWith> provider) {
    if (provider_ == provider)
        return;
    provider_ = provider;
    emit providerChanged();
}

void VelmoAccount::setTried(ASignInWith provider) {
    if (tried_ == provider)
        return;
    tried_ = provider;
    emit triedChanged();
}

void VelmoAccount::stopQuietTimer() {
    if (quietTimer_ && clock)
        clock->cancel(*quietTimer_);
    quietTimer_.reset();
}

bool VelmoAccount::offered() const { return BuildOffers::names(server.base); }

void VelmoAccount::signIn(ASignInWith provider) {
    if (phase_.isSigningIn())
        return;
    setTried(provider);
    setOpenFailedAddress({});
    if (!offered()) {
        // No account server in this build: nothing to wait for.
        Log::info(QStringLiteral("sign-in: this build names no account server"));
        stopQuietTimer();
        attempt_.reset();
        setPhase(AccountPhase::failed(noServerMessage));
        return;
    }
    const QString state = SecureRandom::newState();
    const QUrl page = server.signInPage(provider, state);
    setPhase(AccountPhase::signingIn());
    stopQuietTimer();
    attempt_ = Attempt{state, provider, ++attempts_};
    UrlOpener& opener = UrlOpener::current();
    if (!opener.open(page)) {
        const bool usable = page.isValid() && !page.isEmpty();
        if (!usable)
            Log::info(QStringLiteral("sign-in page not opened: the sign-in address is not usable"));
        else
            // The log says why once the desktop has said whether anything opens such an
            // address; the sign-in does not wait for it.
            opener.askHandler(page, this, [scheme = page.scheme()](bool has) {
                Log::info(QStringLiteral("sign-in page not opened: ") +
                          (has ? QStringLiteral("the desktop did not open the browser")
                               : QStringLiteral("no application opens %1 addresses").arg(scheme)));
            });
        if (!usable)
            attempt_.reset();
        else
            setOpenFailedAddress(page.toString(QUrl::FullyEncoded));
        setPhase(AccountPhase::failed(openFailedMessage));
        if (!usable)
            return;
    }
    const quint64 number = attempt_->number;
    QPointer<VelmoAccount> self(this);
    quietTimer_ = clock->callAfter(quietAttemptMs, [self, number] {
        if (!self || !self->attempt_ || self->attempt_->number != number)
            return;
        self->quietTimer_.reset();
        self->attempt_.reset();
        self->setOpenFailedAddress({});
        self->setPhase(AccountPhase::idle());
    });
}

void VelmoAccount::signIn(const QString& provider) {
    if (const std::optional<ASignInWith> p = fromRaw<ASignInWith>(provider))
        signIn(*p);
}

void VelmoAccount::setOpenFailedAddress(const QString& address) {
    if (openFailedAddress_ == address)
        return;
    openFailedAddress_ = address;
    emit openFailedAddressChanged();
}

void VelmoAccount::copyOpenFailedAddress() {
    if (!openFailedAddress_.isEmpty())
        Clipboard::current().setText(openFailedAddress_);
}

void VelmoAccount::cancelSignIn() {
    setOpenFailedAddress({});
    stopQuietTimer();
    attempt_.reset();
    // A callback still being exchanged no longer owns the phase.
    ++attempts_;
    setPhase(AccountPhase::idle());
}

bool VelmoAccount::handleCallback(const QUrl& url) {
    if (!attempt_) {
        Log::info(QStringLiteral("sign-in callback ignored: no sign-in running"));
        return false;
    }
    // Any program may open a velmo: address; only the browser's answer to this attempt
    // carries its state, so anything else leaves the attempt running.
    if (queryItem(url, QStringLiteral("state")) != attempt_->state) {
        Log::info(QStringLiteral("sign-in callback ignored: its state does not match the running sign-in"));
        return false;
    }
    const Attempt attempt = *attempt_;
    attempt_.reset();
    setOpenFailedAddress({});
    stopQuietTimer();
    QPointer<VelmoAccount> self(this);
    spawnNow([self, url, attempt]() -> QCoro::Task<void> {
        if (self)
            co_await self->finish(url, attempt);
    });
    return true;
}

std::optional<QString> VelmoAccount::queryItem(const QUrl& url, const QString& name) {
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        if (key != name)
            continue;
        // The first item of that name decides, even when it carries no value.
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

VelmoAccount::Judgement VelmoAccount::judge(const QUrl& url, const QString& state) {
    const std::optional<QString> code = queryItem(url, QStringLiteral("code"));
    if (queryItem(url, QStringLiteral("state")) == state && code)
        return {code, {}};
    const std::optional<QString> error = queryItem(url, QStringLiteral("error"));
    if (error == QStringLiteral("denied"))
        return {std::nullopt, deniedMessage};
    if (error == QStringLiteral("no_email"))
        return {std::nullopt, noEmailMessage};
    return {std::nullopt, generalMessage};
}

AAccount VelmoAccount::accountStatus(const QString& status) { return fromRaw<AAccount>(status).value_or(AAccount::none); }

QCoro::Task<void> VelmoAccount::finish(QUrl url, Attempt attempt) {
    QPointer<VelmoAccount> self(this);
    const Judgement judgement = judge(url, attempt.state);
    if (!judgement.code) {
        if (attempts_ == attempt.number)
            setPhase(AccountPhase::failed(judgement.message));
        co_return;
    }
    std::optional<AccountError> failure;
    try {
        co_await exchange(*judgement.code, attempt.provider);
    } catch (const AccountFailure& f) {
        failure = f.error;
    } catch (...) {
        failure = AccountError::failed;
    }
    // A newer attempt (or a cancel) owns the phase now.
    if (!self || attempts_ != attempt.number)
        co_return;
    if (!failure)
        setPhase(AccountPhase::idle());
    else if (*failure == AccountError::network)
        setPhase(AccountPhase::failed(networkMessage));
    else
        setPhase(AccountPhase::failed(generalMessage));
}

QCoro::Task<void> VelmoAccount::exchange(QString code, ASignInWith provider) {
    QPointer<VelmoAccount> self(this);
    const auto [token, info] = co_await server.exchange(code);
    if (!self)
        co_return;
    keep(token);
    keepProvider(provider);
    setToken(token);
    setInfo(info);
    setProvider(provider);
    // A sign-in made while the keyring was silent is the session now, whatever it held.
    finishLoading();
    Log::info(QStringLiteral("signed in with ") + rawValue(provider) + QStringLiteral(" (") + info.status +
              QStringLiteral(")"));
    if (analytics.signedIn)
        analytics.signedIn(accountStatus(info.status), info.analyticsId, provider);
    co_await announce();
}

QCoro::Task<void> VelmoAccount::announce() {
    const auto handler = changed;
    if (handler)
        co_await handler();
}

QCoro::Task<void> VelmoAccount::refresh() {
    QPointer<VelmoAccount> self(this);
    // The launch's refresh waits for the stored session; nothing is asked without it.
    auto loading = whenLoaded();
    co_await std::move(loading);
    if (!self || !token_)
        co_return;
    const QString noted = *token_;
    std::optional<AccountInfo> got;
    bool ended = false;
    HttpFailure named;
    try {
        got = co_await server.me(noted);
    } catch (const AccountFailure& f) {
        ended = f.error == AccountError::signedOut;
        named = f.named;
    } catch (...) {
    }
    // The reply speaks of the session it was asked with, and of no other.
    if (!self || token_ != noted)
        co_return;
    if (got) {
        setInfo(got);
        if (analytics.refreshed)
            analytics.refreshed(accountStatus(got->status), got->analyticsId);
    } else if (named.kind != HttpFailure::Kind::none) {
        // A 401 in another form than the server's: the session stays, and what came is named.
        Log::info(QStringLiteral("account not refreshed: ") + named.logText());
    } else if (ended) {
        Log::info(QStringLiteral("session ended on the server"));
        if (analytics.signedOut)
            analytics.signedOut(ASignOut::expired);
        co_await forget();
    }
}

void VelmoAccount::startRefresh() {
    QPointer<VelmoAccount> self(this);
    spawnOnMain([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->refresh();
    });
}

QCoro::Task<void> VelmoAccount::signOut() {
    QPointer<VelmoAccount> self(this);
    auto loading = whenLoaded();
    co_await std::move(loading);
    if (!self)
        co_return;
    const std::optional<QString> noted = token_;
    if (noted) {
        try {
            co_await server.logout(*noted);
        } catch (...) {
        }
        // A new session that began meanwhile is not the one the user signed out of.
        if (!self || token_ != noted)
            co_return;
    }
    if (analytics.signedOut)
        analytics.signedOut(ASignOut::user);
    co_await forget();
    if (self)
        Log::info(QStringLiteral("signed out"));
}

QCoro::Task<bool> VelmoAccount::deleteAccount() {
    QPointer<VelmoAccount> self(this);
    auto loading = whenLoaded();
    co_await std::move(loading);
    if (!self || !token_)
        co_return false;
    const QString noted = *token_;
    bool deleted = true;
    HttpFailure named;
    try {
        co_await server.remove(noted);
    } catch (const AccountFailure& f) {
        deleted = false;
        named = f.named;
        if (f.named.kind != HttpFailure::Kind::none)
            Log::info(QStringLiteral("account not deleted: ") + f.named.logText());
    } catch (...) {
        deleted = false;
    }
    if (!self)
        co_return deleted;
    deletionFailure_ = named;
    if (!deleted)
        co_return false;
    // Only the session the deletion was made with ends here.
    if (token_ == noted) {
        if (analytics.signedOut)
            analytics.signedOut(ASignOut::deleted);
        co_await forget();
    }
    Log::info(QStringLiteral("account deleted"));
    co_return true;
}

QCoro::Task<void> VelmoAccount::forget() {
    keep(std::nullopt);
    keepProvider(std::nullopt);
    setToken(std::nullopt);
    setInfo(std::nullopt);
    setProvider(std::nullopt);
    co_await announce();
}

}  // namespace velmo
