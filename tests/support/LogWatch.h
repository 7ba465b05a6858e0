#pragma once

#include <QStringList>

#include "platform/Log.h"

namespace velmo::test {

// Collects every line the program logs while it lives, for tests that check what was said.
struct LogWatch {
    QStringList lines;
    int id;
    LogWatch() { id = Log::addObserver([this](const QString& m) { lines.append(m); }); }
    ~LogWatch() { Log::removeObserver(id); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // Lines equal to `text`.
    int count(const QString& text) const { return static_cast<int>(lines.count(text)); }
    // Lines that begin with `prefix`.
    QStringList starting(const QString& prefix) const {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                out.append(l);
        return out;
    }
    int countStarting(const QString& prefix) const { return static_cast<int>(starting(prefix).size()); }
    bool has(const QString& prefix) const { return countStarting(prefix) > 0; }
};

}  // namespace velmo::test
