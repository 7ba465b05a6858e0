/*
 * Plays scripted answers to token pickups over a local HTTP server. Both routes lead to pickup(),
 * which counts the request under its path and state and then looks up a script under the same key.
 * The test scripts and queries through the same maps, so mutex_ guards them all.
 */
#include "support/FakeRelay.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmo::test {

FakeRelay::FakeRelay() {
    for (const std::string path : {"/notion/token", "/linear/code"})
        server_.on("GET", path, [this, path](const FakeHttpServer::Request& r) { return pickup(path, r); });
}

void FakeRelay::script(const std::string& path, const std::string& state, int pending, Reply reply) {
    // Replaces an earlier script for the same key but leaves its count alone, so pickups that came
    // before this call use up `pending` too.
    std::lock_guard guard(mutex_);
    scripts_[path + " " + state] = Script{pending, std::move(reply), true};
}

FakeRelay::Reply FakeRelay::notionToken(const std::string& token, const std::string& refresh, const std::string& workspace) {
    QJsonObject o{{"token", QString::fromStdString(token)}};
    // An empty value leaves its key out of the JSON altogether, rather than sending an empty
    // string.
    if (!refresh.empty())
        o.insert("refresh_token", QString::fromStdString(refresh));
    if (!workspace.empty())
        o.insert("workspace", QString::fromStdString(workspace));
    return Reply{200, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString()};
}

int FakeRelay::pickups(const std::string& path, const std::string& state) const {
    std::lock_guard guard(mutex_);
    const auto it = counts_.find(path + " " + state);
    return it == counts_.end() ? 0 : it->second;
}

std::string FakeRelay::lastState(const std::string& path) const {
    std::lock_guard guard(mutex_);
    const auto it = last_.find(path);
    return it == last_.end() ? std::string() : it->second;
}

FakeRelay::Reply FakeRelay::pickup(const std::string& path, const FakeHttpServer::Request& request) {
    const auto at = request.query.find("state");
    const std::string state = at == request.query.end() ? std::string() : at->second;
    std::lock_guard guard(mutex_);
    const std::string key = path + " " + state;
    // Counted before the comparison: with `pending` 2, pickups 1 and 2 get 202, and the third and
    // later ones get the reply.
    const int n = ++counts_[key];
    last_[path] = state;
    const auto it = scripts_.find(key);
    if (it == scripts_.end() || !it->second.scripted || n <= it->second.pending)
        return Reply{202, "{}"};
    return it->second.reply;
}

}  // namespace velmo::test
