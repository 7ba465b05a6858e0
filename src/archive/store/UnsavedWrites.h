#pragma once
// What a store keeps in memory after a failed write, tried again entry by entry.
#include <QHash>
#include <QString>
#include <QStringList>

namespace velmo::UnsavedWrites {

// Calls `write(id, value)` for every entry waiting in `unsaved`. A write may take its own
// entry (or another) out of the map, so the walk goes over a copy of the keys, skips the
// entries gone meanwhile and hands each write a copy of its value.
template <typename Value, typename Write>
void retryEach(const QHash<QString, Value>& unsaved, Write write) {
    const QStringList ids = unsaved.keys();
    for (const QString& id : ids) {
        const auto it = unsaved.constFind(id);
        if (it == unsaved.cend())
            continue;
        const Value value = *it;
        write(id, value);
    }
}

}  // namespace velmo::UnsavedWrites
