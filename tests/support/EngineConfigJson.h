#pragma once
// A GET /config reply of the engine (snake-case keys, as the engine writes them), with the
// OpenRouter key in the given state.
#include <string>

namespace velmo::test {

inline std::string engineConfig(const std::string& openrouter = "ok", bool ostrel = true) {
    return std::string(R"({"models":{"stt":"whisper-1","answer":"claude-sonnet")") +
           (ostrel ? R"(,"ostrel":"ostrel-1")" : "") +
           R"(},"model_defaults":{"stt":"whisper-1","answer":"claude-sonnet")" + (ostrel ? R"(,"ostrel":"ostrel-1")" : "") +
           R"(},"thresholds":{"gate":0.35,"show":1},"threshold_defaults":{"gate":0.35,"show":0.6},)" +
           R"("keys":[{"name":"openrouter","path":"~/.config/velmo/openrouter.key","state":")" + openrouter +
           R"("},{"name":"brivana","path":"~/.config/velmo/brivana.key","state":"expired"}],"log_text":false})";
}

}  // namespace velmo::test
