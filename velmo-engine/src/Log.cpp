#include "Log.h"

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
    for (char c : message)
        line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    line.push_back('\n');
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
