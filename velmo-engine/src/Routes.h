#pragma once

#include "HttpServer.h"

#include <cstddef>
#include <string>

namespace velmo::engine {

class Engine;

// Bodies larger than this are answered 413 without being kept.
constexpr size_t kBodyLimit = 64u * 1024 * 1024;
// The endpoints that take a question: a larger body cannot be one.
constexpr size_t kQuestionBodyLimit = 1024u * 1024;

// Every endpoint of the engine's protocol, behind the bearer-token check, with the body
// limits and the errors of the transport ("body too large (limit 64 MB)").
void installRoutes(HttpServer& server, Engine& engine, const std::string& token);

// The body limit of a request path.
size_t bodyLimit(const std::string& path);

// Compares without leaking the position of the first difference through timing.
bool sameSecret(const std::string& a, const std::string& b);

} // namespace velmo::engine
