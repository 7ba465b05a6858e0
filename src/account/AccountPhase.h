#pragma once
// Where the current sign-in attempt stands: idle, signing in (the browser part or the code
// exchange), or failed with the Korean message the sign-in views show.
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class AccountPhase {
    Q_GADGET
    QML_VALUE_TYPE(accountPhase)
    Q_PROPERTY(QString kind READ kindName CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(bool signingIn READ isSigningIn CONSTANT)
    Q_PROPERTY(bool failed READ isFailed CONSTANT)
public:
    enum class Kind { idle, signingIn, failed };

    static AccountPhase idle() { return {}; }
    static AccountPhase signingIn() { return AccountPhase(Kind::signingIn, {}); }
    static AccountPhase failed(QString message) { return AccountPhase(Kind::failed, std::move(message)); }

    AccountPhase() = default;
    Kind kind() const { return kind_; }
    // "idle", "signingIn" or "failed".
    QString kindName() const;
    // The failure's message; empty unless failed.
    QString message() const { return message_; }
    bool isSigningIn() const { return kind_ == Kind::signingIn; }
    bool isFailed() const { return kind_ == Kind::failed; }
    bool operator==(const AccountPhase&) const = default;

private:
    AccountPhase(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_ = Kind::idle;
    QString message_;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::AccountPhase)
