#pragma once
// Notion's only way out: the authorisation relay runs Notion's OAuth for us. This client
// builds the start address the browser opens, polls the relay for the outcome of an
// attempt, reads the relay's token answers and asks it for renewed tokens. Failures are
// thrown as NotionConnectFailure (or Cancelled); nothing is logged here.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/common/OAuth.h"
#include "connectors/notion/NotionConnectError.h"
#include "connectors/notion/NotionConnection.h"

namespace velmo {

struct NotionConnect {
    OAuth::Send send = OAuth::defaultSend();
    OAuth::Sleep sleep = OAuth::defaultSleep();

    // The relay's base address, or none (logged) when it may not carry tokens.
    static std::optional<QUrl> server();

    // The relay's start page for an attempt; empty when the relay address is unusable.
    static QUrl startURL(const QString& state);
    // Polls the relay until the user has finished in the browser.
    QCoro::Task<NotionConnection> wait(QString state, std::stop_token token = {}) const;
    // A renewed connection for `refreshToken`; `refused` when Notion refused it (401).
    QCoro::Task<NotionConnection> refresh(QString refreshToken, std::stop_token token = {}) const;

    // Reads one token answer of the relay.
    static NotionConnection connection(const QByteArray& body, int status);
    // A fresh attempt state: 32 secure random bytes as base64url (43 characters).
    static QString newState();
};

}  // namespace velmo
