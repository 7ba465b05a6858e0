/*
 * Runs an httplib server on its own thread and sends requests of six methods through one handler.
 * The handler copies the request, lets answer() log it and pick the scripted reply, waits out the
 * delay, then sends the body endless, cut short or whole. The mutex guards the routes, the log and
 * the stop flag, which the server's threads share with the test; the stream counters are atomic.
 */
#include "support/FakeHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace velmo::test {

static std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Names are stored in lower case, so the wanted name is lowered too. For a repeated header this
// gives one of its values.
std::string FakeHttpServer::Request::header(const std::string& name) const {
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request& in, httplib::Response& out) {
        // Ranges are the script's business: stop the library from slicing bodies itself.
        const_cast<httplib::Request&>(in).ranges.clear();
        Request request;
        request.method = in.method;
        request.path = in.path;
        request.target = in.target;
        request.body = in.body;
        // A repeated parameter keeps its last value: "a=1&a=2" leaves 2. Repeated headers are all
        // kept.
        for (const auto& [k, v] : in.params)
            request.query[k] = v;
        for (const auto& [k, v] : in.headers)
            request.headers.emplace(lower(k), v);
        Reply reply = answer(request);
        // Waits in steps of 10 ms so that a long delay notices the server stopping; a delay of 25
        // takes three steps. The request is already in the log by now, so a test can see it before
        // the answer goes out.
        for (int waited = 0; waited < reply.delayMs; waited += 10) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        out.status = reply.status;
        for (const auto& [k, v] : reply.headers)
            out.set_header(k, v);
        if (reply.endless) {
            // The provider runs after this handler has returned, so its state is shared rather
            // than local. An empty body becomes one space, since empty pieces would never bring
            // the count to the ceiling.
            auto piece = std::make_shared<std::string>(reply.body.empty() ? std::string(1, ' ') : reply.body);
            auto sent = std::make_shared<long long>(0);
            // A type the library does not compress.
            out.set_chunked_content_provider("application/octet-stream", [this, piece, sent](size_t, httplib::DataSink& sink) {
                {
                    std::lock_guard lock(mutex_);
                    if (stopping_)
                        return false;
                }
                // Checked before a piece is written, so the total may pass the ceiling by less
                // than one piece.
                if (*sent >= kEndlessCeiling) {
                    sink.done();
                    return true;
                }
                if (!sink.write(piece->data(), piece->size()))
                    return false;
                *sent += static_cast<long long>(piece->size());
                streamed_ += static_cast<long long>(piece->size());
                return true;
            }, [this, counted = std::make_shared<std::atomic<bool>>(false)](bool success) {
                // Told once the answer is over (the library may tell each copy of it).
                if (!success && !counted->exchange(true))
                    ++endlessCutOff_;
            });
        } else if (reply.dropAfter >= 0) {
            auto body = std::make_shared<std::string>(reply.body);
            // With a body of 12 bytes and dropAfter 5, the length announced is 12, the first call
            // writes 5, and the next, at offset 5, gives up. A dropAfter beyond the body's size
            // sends it whole.
            long limit = std::min<long>(reply.dropAfter, static_cast<long>(body->size()));
            out.set_content_provider(body->size(), reply.contentType,
                [body, limit](size_t offset, size_t, httplib::DataSink& sink) {
                    if (static_cast<long>(offset) >= limit)
                        return false;  // closes the connection mid-body
                    sink.write(body->data() + offset, static_cast<size_t>(limit) - offset);
                    return true;
                });
        } else if (!reply.body.empty() || reply.status != 204) {
            out.set_content(reply.body, reply.contentType);
        }
    };
    // Matches unscripted paths too, so that they reach answer() and are logged before their 404.
    const std::string any = ".*";
    server_->Get(any, handle);
    server_->Post(any, handle);
    server_->Put(any, handle);
    server_->Delete(any, handle);
    server_->Patch(any, handle);
    server_->Options(any, handle);
    // Binding comes before the thread starts, so the port is known once the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Without this wait, a server destroyed at once could be told to stop before it listens, and
    // the join would hang.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard lock(mutex_);
        // Set before stop(), because delayed and endless answers watch this flag; the join would
        // otherwise wait for them to run out.
        stopping_ = true;
    }
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

QUrl FakeHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

// Scripting a route again starts its replies from the first.
void FakeHttpServer::on(const std::string& method, const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = Route{std::move(replies), 0, {}};
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = Route{{}, 0, std::move(handler)};
}

FakeHttpServer::Reply FakeHttpServer::answer(const Request& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        log_.push_back(request);
        auto it = routes_.find(request.method + " " + request.path);
        if (it == routes_.end())
            return Reply{404, R"({"error":"not found"})"};
        Route& route = it->second;
        if (!route.handler) {
            if (route.replies.empty())
                return Reply{404, R"({"error":"not found"})"};
            // Two replies give indexes 0, 1, 1 and so on. The check for an empty list must come
            // first, as size() - 1 would wrap around.
            size_t index = std::min(route.next, route.replies.size() - 1);
            ++route.next;
            return route.replies[index];
        }
        handler = route.handler;
    }
    // Called on a copy, outside the lock: a handler may block or call back into this server, and
    // holding the mutex would stall the other requests or deadlock.
    return handler(request);
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    // A copy, since requests may still be arriving.
    return log_;
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const auto& r : log_)
        if (r.method == method && r.path == path)
            out.push_back(r);
    return out;
}

// Leaves the routes alone: a list of replies goes on from where it was.
void FakeHttpServer::clearRequests() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

}  // namespace velmo::test
