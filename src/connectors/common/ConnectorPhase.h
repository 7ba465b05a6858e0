#pragma once
// Where a connector's connection flow stands: idle, waiting for the user in the browser,
// or failed with the Korean message the views show.
#include <QMetaType>
#include <QString>

namespace velmo {

class ConnectorPhase {
    Q_GADGET
    Q_PROPERTY(QString kind READ kindName)
    Q_PROPERTY(QString message READ message)
public:
    enum class Kind { idle, waiting, failed };

    static ConnectorPhase idle() { return {}; }
    static ConnectorPhase waiting() { return ConnectorPhase(Kind::waiting, {}); }
    static ConnectorPhase failed(QString message) { return ConnectorPhase(Kind::failed, std::move(message)); }

    ConnectorPhase() = default;
    Kind kind() const { return kind_; }
    // "idle", "waiting" or "failed", for QML.
    QString kindName() const;
    // The failure's message; empty unless failed.
    QString message() const { return message_; }
    bool isWaiting() const { return kind_ == Kind::waiting; }
    bool isFailed() const { return kind_ == Kind::failed; }
    bool operator==(const ConnectorPhase&) const = default;

private:
    ConnectorPhase(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_ = Kind::idle;
    QString message_;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::ConnectorPhase)
