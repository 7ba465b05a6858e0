#pragma once

#include "HttpServer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::engine {

class Engine;

// Bodies larger than this are answered 413 without being kept.
constexpr size_t kBodyLimit = 64u * 1024 * 1024;
// The endpoints that take a question: a larger body cannot be one.
constexpr size_t kQuestionBodyLimit = 1024u * 1024;

// Every endpoint of the engine's protocol, behind the bearer-token check, with the body
// limits and the errors of the transport ("body too large (limit 64 MB)").
void installRoutes(HttpServer& server, Engine& engine, const std::string& token);

// A form body ("application/x-www-form-urlencoded") is parsed by the HTTP layer, which
// takes no more than this whatever the path.
constexpr size_t kFormBodyLimit = CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH;

// The header by which the app says how many milliseconds the engine may spend waiting on
// outside services (the AI service, the sources) for the request; its own wait on the
// engine is longer. Every outside call the request makes ends within it (http::Budget).
inline constexpr const char* kServiceWaitHeader = "X-Service-Wait-Ms";
// Its value: decimal digits only, at most nine of them; nothing otherwise.
std::optional<long long> serviceWaitMs(const std::string& value);

// The body limit of a request path.
size_t bodyLimit(const std::string& path);
// The body limit of a request with that path and "Content-Type": the form limit for a form.
size_t bodyLimit(const std::string& path, const std::string& contentType);
// A limit as the 413 answer names it: "64 MB", "8 KB".
std::string limitText(size_t bytes);

// Whether the complete header lines of `head` (a request head, maybe still arriving) give
// the header `name` (any case) exactly `value`, compared as sameSecret does.
bool headCarries(std::string_view head, std::string_view name, const std::string& value);

// Compares without leaking the position of the first difference through timing.
bool sameSecret(const std::string& a, const std::string& b);

} // namespace velmo::engine
