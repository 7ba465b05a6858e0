#pragma once
// A real HTTP server on 127.0.0.1 (port chosen by the system) that stands in for an
// outside service in tests: replies are scripted per method and path, can be delayed
// or cut short, and every request is logged.
#include <QUrl>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace velmo::test {

class FakeHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;    // without the query
        std::string target;  // path with the raw query, as sent
        std::map<std::string, std::string> query;  // decoded query parameters
        std::multimap<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::string header(const std::string& name) const;  // name in any case; "" when absent
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::map<std::string, std::string> headers;
        int delayMs = 0;       // wait before answering
        long dropAfter = -1;   // announce the whole body, send only this many bytes, then close
        // A chunked body that never ends: `body` again and again until the client leaves
        // (or, so that a client without a bound cannot take all memory, kEndlessCeiling).
        // Sent as it is, never compressed, so that what arrives is what is held.
        bool endless = false;
    };
    static constexpr long long kEndlessCeiling = 512LL * 1024 * 1024;
    using Handler = std::function<Reply(const Request&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    QUrl url(const QString& path = {}) const;

    // Replies are given in order; the last one repeats. Unscripted paths answer 404.
    void on(const std::string& method, const std::string& path, std::vector<Reply> replies);
    void on(const std::string& method, const std::string& path, Reply reply) { on(method, path, std::vector<Reply>{reply}); }
    void on(const std::string& method, const std::string& path, Handler handler);

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& method, const std::string& path) const;
    void clearRequests();
    // Bytes of endless bodies written to clients so far.
    long long streamed() const { return streamed_; }
    // Endless bodies whose next piece could not be written: the client closed the
    // connection (or stopped reading for the library's write time-out).
    int endlessCutOff() const { return endlessCutOff_; }

private:
    struct Route {
        std::vector<Reply> replies;
        size_t next = 0;
        Handler handler;
    };
    Reply answer(const Request& request);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;  // key: "METHOD path"
    std::vector<Request> log_;
    bool stopping_ = false;
    std::atomic<long long> streamed_{0};
    std::atomic<int> endlessCutOff_{0};
};

}  // namespace velmo::test
