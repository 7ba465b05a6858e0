#include "platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QUrl>
#include <unistd.h>

#include "platform/DesktopApplication.h"
#include "platform/Log.h"

namespace velmo {

const QString SingleInstance::serviceName = QStringLiteral("ai.velmo.Velmo");
const QString SingleInstance::objectPath = QStringLiteral("/ai/velmo");
const QString SingleInstance::interfaceName = QStringLiteral("ai.velmo.Velmo");

namespace {

constexpr int callTimeoutMs = 5000;

}  // namespace

bool SingleInstance::isVelmoAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("velmo"), Qt::CaseInsensitive) == 0;
}

SingleInstance::Launch SingleInstance::classify(const QStringList& arguments) {
    if (arguments.isEmpty())
        return Launch::plain;
    for (const QString& a : arguments)
        if (!isVelmoAddress(a))
            return Launch::other;
    return Launch::urls;
}

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), desktop_(new DesktopApplication(this)) {}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
    if (owner_ && bus_.isConnected())
        bus_.interface()->unregisterService(serviceName);
    owner_ = false;
    if (registeredObject_ && bus_.isConnected())
        bus_.unregisterObject(objectPath);
    registeredObject_ = false;
    if (registeredDesktop_ && bus_.isConnected())
        bus_.unregisterObject(DesktopApplication::objectPath);
    registeredDesktop_ = false;
}

std::optional<qint64> SingleInstance::ownerPid() const {
    if (!bus_.isConnected() || !bus_.interface())
        return std::nullopt;
    const QDBusReply<uint> pid = bus_.interface()->servicePid(serviceName);
    if (!pid.isValid() || pid.value() == 0)
        return std::nullopt;
    return qint64(pid.value());
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& arguments) {
    if (!bus_.isConnected() || !bus_.interface()) {
        Log::info(QStringLiteral("single instance: no session bus, running alone"));
        return Outcome::alone;
    }
    const Launch launch = classify(arguments);
    // The owner may quit between our failed request and our call: try twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The object is in place before the name is, so the first call finds it.
        if (!registeredObject_)
            registeredObject_ = bus_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
        if (!registeredDesktop_)
            registeredDesktop_ =
                bus_.registerObject(DesktopApplication::objectPath, desktop_, QDBusConnection::ExportScriptableSlots);
        QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
            serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            owner_ = true;
            Log::info(QStringLiteral("single instance: owning ") + serviceName);
            return Outcome::owner;
        }
        bus_.unregisterObject(objectPath);
        registeredObject_ = false;
        bus_.unregisterObject(DesktopApplication::objectPath);
        registeredDesktop_ = false;
        if (!reply.isValid()) {
            Log::info(QStringLiteral("single instance: name request failed (%1), running alone").arg(reply.error().name()));
            return Outcome::alone;
        }
        if (launch == Launch::other) {
            Log::info(QStringLiteral("single instance: another instance runs; running on without the name"));
            return Outcome::beside;
        }
        bool ownerGone = false;
        if (handOver(launch, arguments, &ownerGone)) {
            Log::info(QStringLiteral("single instance: handed over to the running instance"));
            return Outcome::handedOver;
        }
        if (!ownerGone)
            break;
    }
    Log::info(QStringLiteral("single instance: the running instance did not answer"));
    return Outcome::failed;
}

bool SingleInstance::handOver(Launch launch, const QStringList& arguments, bool* ownerGone) {
    auto call = [&](const QString& method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
        m.setArguments(args);
        // A local event loop while waiting, so the owner may even live in this process.
        QDBusMessage reply = bus_.call(m, QDBus::BlockWithGui, callTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        *ownerGone = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                     reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        return false;
    };
    if (launch == Launch::plain)
        return call(QStringLiteral("Reopen"), {});
    for (const QString& url : arguments)
        if (!call(QStringLiteral("OpenURL"), {url}))
            return false;
    return true;
}

bool SingleInstance::callerIsUs(const QDBusContext& call, const char* method, bool acceptWhenGone) {
    if (!call.calledFromDBus())
        return true;
    // The session bus is the user's, but a caller is still checked: only processes of
    // this user may drive the application.
    const QString sender = call.message().service();
    QDBusReply<uint> uid = call.connection().interface()->serviceUid(sender);
    if (uid.isValid()) {
        if (uid.value() == static_cast<uint>(::getuid()))
            return true;
        call.sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not the session's user"));
        Log::info(QStringLiteral("single instance: refused %1 from another user (uid %2)")
                      .arg(QLatin1String(method))
                      .arg(uid.value()));
        return false;
    }
    const QString error = uid.error().name();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
        // A call sent without waiting for the answer: its sender may leave the bus before
        // the call is handled, and then nobody can tell its user any more.
        Log::info(QStringLiteral("single instance: %1 from %2, which has left the bus; its user cannot be checked: %3")
                      .arg(QLatin1String(method), sender,
                           acceptWhenGone ? QStringLiteral("taken (only this user reaches the session bus)")
                                          : QStringLiteral("refused")));
        return acceptWhenGone;
    }
    call.sendErrorReply(QDBusError::AccessDenied, QStringLiteral("the caller's user cannot be checked"));
    Log::info(QStringLiteral("single instance: refused %1: the caller's user cannot be checked (%2)")
                  .arg(QLatin1String(method), error));
    return false;
}

void SingleInstance::Reopen() {
    // Showing a window is all a reopen does: it is taken from a caller that already left.
    if (!callerIsUs(*this, "Reopen", true))
        return;
    Log::info(QStringLiteral("reopen requested"));
    emit reopenRequested();
}

void SingleInstance::OpenURL(const QString& url) {
    // A sign-in callback is taken only from a caller whose user is known.
    if (!callerIsUs(*this, "OpenURL", false))
        return;
    if (!take(url) && calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("only velmo: addresses are accepted"));
}

bool SingleInstance::take(const QString& url) {
    // Only the sign-in callback scheme is taken; the address itself carries a one-time
    // code and is never written to the log.
    if (!isVelmoAddress(url)) {
        Log::info(QStringLiteral("url refused: not a velmo: address"));
        return false;
    }
    Log::info(QStringLiteral("url received"));
    emit urlReceived(url);
    return true;
}

}  // namespace velmo
