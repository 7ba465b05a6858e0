#pragma once
// The account server on 127.0.0.1 for tests and previews: the sign-in pages of the three
// providers, the code exchange, the account record, deletion and sign-out, each with a
// scripted status, body and delay, and every request logged.
#include <QString>
#include <QUrl>
#include <string>

#include "support/ReplyGate.h"
#include "support/FakeHttpServer.h"

namespace velmo::test {

class FakeAccountServer {
public:
    using Reply = FakeHttpServer::Reply;

    FakeAccountServer() {
        for (const char* provider : {"google", "github", "apple"})
            http.on("GET", std::string("/auth/") + provider + "/start", closing(Reply{200, "<html></html>", "text/html"}));
        onLogout(Reply{200, "{}"});
    }

    // The record as the server writes it (snake_case), with the fields given.
    static std::string record(const std::string& status, double spent = 0, double limit = 10,
                              const std::string& email = "mina@example.com", const std::string& name = "김미나",
                              const std::string& analyticsId = "a-1") {
        std::string json = "{\"status\":\"" + status + "\",\"month\":{\"spent_usd\":" + number(spent) +
                           ",\"limit_usd\":" + number(limit) + "}";
        if (!email.empty())
            json += ",\"email\":\"" + email + "\"";
        if (!name.empty())
            json += ",\"name\":\"" + name + "\"";
        if (!analyticsId.empty())
            json += ",\"analytics_id\":\"" + analyticsId + "\"";
        return json + "}";
    }
    static std::string exchangeReply(const std::string& token, const std::string& account) {
        return "{\"token\":\"" + token + "\",\"account\":" + account + "}";
    }

    void onExchange(Reply reply) { http.on("POST", "/auth/exchange", closing(reply)); }
    // The exchange answered only once `gate` opens: a test can read the state before it.
    void onExchange(const ReplyGate& gate, Reply reply) { http.on("POST", "/auth/exchange", gate.hold(closing(reply))); }
    void onMe(Reply reply) { http.on("GET", "/me", closing(reply)); }
    void onDelete(Reply reply) { http.on("DELETE", "/me", closing(reply)); }
    void onLogout(Reply reply) { http.on("POST", "/auth/logout", closing(reply)); }

    QUrl base() const { return http.url(); }

    FakeHttpServer http;

private:
    // Each answer closes its connection, so the server stops at once when it goes.
    static Reply closing(Reply reply) {
        reply.headers["Connection"] = "close";
        return reply;
    }
    static std::string number(double x) {
        std::string s = std::to_string(x);
        return s;
    }
};

}  // namespace velmo::test
