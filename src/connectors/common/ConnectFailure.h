#pragma once
// The one exception a connector client throws besides Cancelled: a case of that
// connector's own small error enumeration (denied, expired, failed, network, ...). Its
// Korean message is the link's that shows it, unless a proxy or a certificate stopped the
// request, or the service answered with what is not its answer (a sign-in page of the
// network in its place): that is named for who failed, with the proxy or the host
// (`named`), in the words every road uses (HttpFailure::partyText).
#include <QString>
#include <exception>

#include "platform/HttpFailure.h"

namespace velmo {

template <typename Error>
struct ConnectFailure : std::exception {
    explicit ConnectFailure(Error e, HttpFailure named = {}) : error(e), named(std::move(named)) {}
    const char* what() const noexcept override { return "connector request failed"; }
    Error error;
    HttpFailure named;
};

// The words shown for a failure of the service `service` ("Linear"): `named`'s, when it
// names who failed, else the link's own `words`.
inline QString failureWords(const HttpFailure& named, const QString& service, const QString& words) {
    const QString answer = HttpFailure::partyText(named.kindName(), service, named.party, named.reason);
    return answer.isEmpty() ? words : answer;
}

}  // namespace velmo
