#pragma once
// One running Velmo per user session. The first instance owns the D-Bus name
// ai.velmo.Velmo on the session bus and offers Reopen() and OpenURL(s) on /ai/velmo, and
// the desktop's application interface on /ai/velmo/Velmo (DesktopApplication).
// A later launch with no arguments, or with nothing but velmo: addresses (the browser
// handing back a sign-in), passes them to the first instance and ends; a later launch
// with any other argument runs on beside it without the name (the shell then accepts only
// launch flags, on folders of that launch's own).
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <optional>

namespace velmo {

class DesktopApplication;

class SingleInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.velmo.Velmo")
public:
    static const QString serviceName;  // "ai.velmo.Velmo"
    static const QString objectPath;   // "/ai/velmo"
    static const QString interfaceName;

    enum class Launch { plain, urls, other };
    // How a launch with these arguments (the program itself excluded) behaves when
    // another instance is running.
    static Launch classify(const QStringList& arguments);
    // A velmo: address (the sign-in callback), the one kind of argument handed over.
    static bool isVelmoAddress(const QString& text);

    enum class Outcome {
        owner,       // this process owns the name and answers Reopen and OpenURL
        handedOver,  // the running instance was told; this process should end with 0
        alone,       // runs without the name: no session bus to own it on
        beside,      // another instance owns the name; this launch (other arguments) runs without it
        failed,      // another instance owns the name but did not take the hand-over
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // `arguments` without the program. Tries to own the name; when another instance has
    // it, hands a plain or address-only launch over to it.
    Outcome claim(const QStringList& arguments);
    bool ownsName() const { return owner_; }
    // Gives the name up (at quit), so that a new launch can take it.
    void release();
    // The process that owns the name now, as the bus knows it.
    std::optional<qint64> ownerPid() const;

    // Hands a velmo: address on (urlReceived); anything else is refused and logged. The
    // address carries a one-time code and is never written to the log.
    bool take(const QString& url);
    // Whether the caller of `call`'s current bus call is this session's user (true when it
    // is no bus call). Asked at once, before anything else, while the caller is most
    // likely still on the bus; a refusal is answered on the bus and logged.
    static bool callerIsUs(const QDBusContext& call, const char* method, bool acceptWhenGone);

public slots:
    // Exported on the bus.
    Q_SCRIPTABLE void Reopen();
    Q_SCRIPTABLE void OpenURL(const QString& url);

signals:
    void reopenRequested();
    // A velmo: address handed over by a later launch (or the browser).
    void urlReceived(const QString& url);

private:
    bool handOver(Launch launch, const QStringList& arguments, bool* ownerGone);

    QDBusConnection bus_;
    bool registeredObject_ = false;
    bool registeredDesktop_ = false;
    DesktopApplication* desktop_;
    bool owner_ = false;
};

}  // namespace velmo
