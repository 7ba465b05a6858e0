#pragma once
// The authorisation relay as a local server: per-state scripts for the token pickups
// ("/notion/token", "/linear/code": n answers of 202, then the scripted answer) and scripted
// renewals ("/notion/refresh"). Unscripted states stay pending (202).
#include <QUrl>
#include <map>
#include <mutex>
#include <string>

#include "support/FakeHttpServer.h"

namespace velmo::test {

class FakeRelay {
public:
    using Reply = FakeHttpServer::Reply;

    FakeRelay();

    QUrl url() const { return server_.url(); }
    FakeHttpServer& server() { return server_; }

    // After `pending` answers of 202, the pickup of `state` at `path` answers `reply`.
    void script(const std::string& path, const std::string& state, int pending, Reply reply);
    // A successful Notion pickup.
    static Reply notionToken(const std::string& token, const std::string& refresh = {}, const std::string& workspace = {});
    // How many pickups of `state` at `path` arrived.
    int pickups(const std::string& path, const std::string& state) const;
    // The state of the last pickup at `path` ("" when none).
    std::string lastState(const std::string& path) const;

private:
    struct Script {
        int pending = 0;
        Reply reply;
        bool scripted = false;
    };
    Reply pickup(const std::string& path, const FakeHttpServer::Request& request);

    FakeHttpServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;  // key: path + " " + state
    std::map<std::string, int> counts_;
    std::map<std::string, std::string> last_;
};

}  // namespace velmo::test
