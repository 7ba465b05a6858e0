#pragma once

#include "Ai.h"
#include "Engine.h"

#include <string>
#include <vector>

namespace velmo::engine {

struct Options {
    EngineOptions engine;
    AiAccess::Settings ai;
    bool exitOnStdinEof = false;
    int port = 0; // 0: any free port
    std::string token;
    bool help = false;
    bool version = false;
    std::vector<std::string> ignored; // unknown arguments, logged
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the command line and the VELMO_ variables. Throws UsageError.
Options parseOptions(int argc, char** argv);
const char* helpText();

} // namespace velmo::engine
