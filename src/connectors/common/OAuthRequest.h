#pragma once
// One request of a connector client, built before it is sent so that tests can read it:
// address, method, headers, body, an idle time-out in seconds (0: none), a deadline for the
// whole exchange in seconds (0: none) and the largest answer body taken.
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
    int deadlineSeconds = 0;
    // Token and relay answers are a few hundred bytes; a larger one is no answer.
    qint64 maxAnswerBytes = 1024 * 1024;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

}  // namespace velmo
