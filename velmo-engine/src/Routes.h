#pragma once

#include <httplib.h>

#include <string>

namespace velmo::engine {

class Engine;

// Every endpoint of the engine's protocol, behind the bearer-token check.
void installRoutes(httplib::Server& server, Engine& engine, const std::string& token);

// Compares without leaking the position of the first difference through timing.
bool sameSecret(const std::string& a, const std::string& b);

} // namespace velmo::engine
