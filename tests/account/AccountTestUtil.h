#pragma once
// The account server client the account tests use: the fake server's address, with a
// time-out of one second instead of twenty, so a silent server costs a test one second.
#include <QUrl>

#include "account/AccountServer.h"

namespace velmo::test {

inline AccountServer quickServer(const QUrl& base) {
    return AccountServer(base, [](AccountRequest request) -> QCoro::Task<AccountReply> {
        request.timeoutSeconds = 1;
        co_return co_await AccountServer::defaultSend()(std::move(request));
    });
}

}  // namespace velmo::test
