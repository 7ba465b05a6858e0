#pragma once

#include <httplib.h>

#include <optional>
#include <string>

namespace velmo::engine::http {

struct Url {
    std::string scheme; // "http" or "https"
    std::string host;
    int port = 0;
    std::string path; // without a trailing "/"; may be empty
    std::string origin() const;
};

std::optional<Url> parseUrl(const std::string& text);
bool isLoopback(const std::string& host);
// A secret may only travel encrypted, or to this computer.
bool mayCarrySecrets(const Url& url);

struct Request {
    std::string method = "GET";
    std::string url; // absolute
    httplib::Headers headers;
    std::string body;
    std::string contentType;
    httplib::MultipartFormDataItems form; // sent as multipart/form-data when not empty
    int timeoutSeconds = 20;
};

struct Response {
    int status = 0; // 0: no HTTP answer (see transportError)
    std::string body;
    httplib::Headers headers;
    std::string transportError;
    bool stopped = false; // ended by stopAll(), not by the service or the network
    bool unresolved = false; // no name server knows the service's host name
    bool ok() const { return status >= 200 && status < 300; }
    std::string header(const std::string& name) const;
};

Response send(const Request& request);

// The engine is stopping: every outside call still out ends at once (stopped, with no
// answer), and every later one ends before it starts. A stopping engine waits for no
// service and no name server.
void stopAll();

// The engine's error kind for a failed outside call: "network" without an answer,
// "key" for 401/403, "credit" for 402, "busy" for 429, 5xx and a 403 that names a spent
// rate limit (X-RateLimit-Remaining: 0, or Retry-After), "engine" otherwise.
std::string errorKind(const Response& response);

// Percent-encodes a query value.
std::string encodeQuery(const std::string& value);

} // namespace velmo::engine::http
