/*
 * Builds each log line in full, then writes it to standard error under a lock. info masks
 * passwords through withoutPasswords, turns line breaks into blanks and puts the time in front. Of
 * the two atomic flags, one silences info, while the other is only stored here for callers to ask
 * about.
 */
#include "Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace velmo::engine::log {

namespace {
std::atomic<bool> g_text{false};
std::atomic<bool> g_enabled{true};
std::mutex g_mutex;
}

std::string withoutPasswords(const std::string& message)
{
    std::string out = message;
    size_t from = 0;
    while ((from = out.find("://", from)) != std::string::npos) {
        const size_t start = from + 3;
        // The user information ends at the last "@" before the path (or a blank or a quote
        // that ends the address in a sentence).
        const size_t end = std::min(out.find_first_of("/ \t\"'", start), out.size());
        const size_t at = end > start ? out.rfind('@', end - 1) : std::string::npos;
        if (at != std::string::npos && at >= start) {
            const size_t colon = out.find(':', start);
            if (colon != std::string::npos && colon < at && out.compare(colon, at - colon, ":***") != 0)
                out.replace(colon, at - colon, ":***");
        }
        // Only the "://" just handled is skipped, so a second address in the same message is found
        // too. Replacements happen after start, which therefore stays valid.
        from = start;
    }
    return out;
}

void info(const std::string& message)
{
    if (!g_enabled)
        return;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const int millis = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    std::string line = stamp;
    line.reserve(line.size() + message.size() + 1);
    // A password in an address or a proxy never reaches the log, whoever wrote the line.
    for (char c : withoutPasswords(message))
        line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    line.push_back('\n');
    // Held over the whole loop, since one line may take several partial writes and another
    // thread's line could otherwise land in between.
    std::lock_guard lock(g_mutex);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
}

void setTextEnabled(bool on) { g_text = on; }
void setEnabled(bool on) { g_enabled = on; }
bool textEnabled() { return g_text; }

} // namespace velmo::engine::log
