#pragma once

#include <QStringList>
#include <memory>
#include <mutex>

#include "platform/Log.h"

namespace velmo::test {

// Collects every line the program logs while it lives, for tests that check what was said.
// Lines come from whichever thread logs them (a writer's, a worker's) while the test reads
// on its own: each read is a copy taken under the lock.
class LogWatch {
public:
    LogWatch() {
        id_ = Log::addObserver([seen = seen_](const QString& m) {
            const std::lock_guard<std::mutex> held(seen->lock);
            seen->lines.append(m);
        });
    }
    ~LogWatch() { Log::removeObserver(id_); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    QStringList lines() const {
        const std::lock_guard<std::mutex> held(seen_->lock);
        return seen_->lines;
    }
    // Lines equal to `text`.
    int count(const QString& text) const { return static_cast<int>(lines().count(text)); }
    // Lines that begin with `prefix`.
    QStringList starting(const QString& prefix) const {
        QStringList out;
        for (const QString& l : lines())
            if (l.startsWith(prefix))
                out.append(l);
        return out;
    }
    int countStarting(const QString& prefix) const { return static_cast<int>(starting(prefix).size()); }
    bool has(const QString& prefix) const { return countStarting(prefix) > 0; }

private:
    struct Seen {
        std::mutex lock;
        QStringList lines;
    };
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    int id_ = 0;
};

}  // namespace velmo::test
