#pragma once
// What a connector client's request came back with: the body and the HTTP status (0 when
// the reply was not an HTTP reply). The status is never judged here; every caller does.
#include <QByteArray>

namespace velmo {

struct OAuthAnswer {
    QByteArray body;
    int status = 0;
    QByteArray contentType;  // the answer's Content-Type, where it came with one
};

}  // namespace velmo
