#pragma once
// One request of a connector client, built before it is sent so that tests can read it:
// address, method, headers, body and an idle time-out in seconds (0: none).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace velmo {

struct OAuthRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutSeconds = 0;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

}  // namespace velmo
