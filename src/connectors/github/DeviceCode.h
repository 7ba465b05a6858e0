#pragma once
// GitHub's answer to a device-code request: the code to poll with, the code the user types,
// where to type it, and how long and how often to poll (seconds).
#include <QString>
#include <QUrl>

namespace velmo {

struct DeviceCode {
    QString deviceCode;
    QString userCode;
    QUrl verificationURI;
    qint64 expiresIn = 0;
    qint64 interval = 5;  // at least 1

    bool operator==(const DeviceCode&) const = default;
};

}  // namespace velmo
