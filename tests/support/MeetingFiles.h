#pragma once
// Reading what a launched velmo left in its meetings folder.
#include <QDir>
#include <QFile>
#include <optional>

#include "archive/records/SavedMeeting.h"

namespace velmo::test {

// A file's bytes as they stand, or none when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The one meeting saved in `dir`, or none when there is not exactly one readable file.
inline std::optional<SavedMeeting> onlyMeeting(const QString& dir) {
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files);
    if (names.size() != 1)
        return std::nullopt;
    QFile f(dir + QLatin1Char('/') + names.first());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return SavedMeeting::decode(f.readAll());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmo::test
