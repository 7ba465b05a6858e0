#pragma once
// An engine call that got no HTTP answer at all: nothing listening on the port, the
// connection refused or reset, or the idle time-out elapsed.
#include <QNetworkReply>
#include <QString>
#include <stdexcept>

namespace velmo {

struct EngineTransportError : std::runtime_error {
    QNetworkReply::NetworkError error;
    QString description;

    EngineTransportError(QNetworkReply::NetworkError error, QString description)
        : std::runtime_error(description.toStdString()), error(error), description(std::move(description)) {}

    bool timedOut() const {
        return error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
    }
};

}  // namespace velmo
