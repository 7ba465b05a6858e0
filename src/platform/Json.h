#pragma once
// Strict JSON reading and whole-file writing shared by every reader and writer:
// required members must be present with the right type, optional members may be absent
// (or null), documents are written whole and atomically with sorted keys.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>
#include <stdexcept>

#include "platform/BoundedFile.h"

namespace velmo::json {

struct JsonError : std::runtime_error {
    explicit JsonError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Parses a whole document that must be an object (or array). Throws JsonError.
QJsonObject parseObject(const QByteArray& bytes);
QJsonArray parseArray(const QByteArray& bytes);
QJsonValue parseValue(const QByteArray& bytes);

// Required members: throw JsonError naming the key when missing, null or of another type.
QString requireString(const QJsonObject& o, const QString& key);
bool requireBool(const QJsonObject& o, const QString& key);
double requireDouble(const QJsonObject& o, const QString& key);
qint64 requireInt(const QJsonObject& o, const QString& key);  // a number with no fraction
QJsonObject requireObject(const QJsonObject& o, const QString& key);
QJsonArray requireArray(const QJsonObject& o, const QString& key);
QDateTime requireDate(const QJsonObject& o, const QString& key);  // ISO-8601 string

// Optional members: nullopt when missing or null; JsonError when present with another type.
std::optional<QString> optString(const QJsonObject& o, const QString& key);
std::optional<bool> optBool(const QJsonObject& o, const QString& key);
std::optional<double> optDouble(const QJsonObject& o, const QString& key);
std::optional<qint64> optInt(const QJsonObject& o, const QString& key);
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key);
std::optional<QJsonArray> optArray(const QJsonObject& o, const QString& key);
std::optional<QDateTime> optDate(const QJsonObject& o, const QString& key);

// Element readers for arrays.
QString toStringStrict(const QJsonValue& v, const QString& what);
double toDoubleStrict(const QJsonValue& v, const QString& what);
qint64 toIntStrict(const QJsonValue& v, const QString& what);
QJsonObject toObjectStrict(const QJsonValue& v, const QString& what);

// Writers that leave absent optionals out.
template <typename T>
void putOptional(QJsonObject& o, const QString& key, const std::optional<T>& value) {
    if (value)
        o.insert(key, QJsonValue(*value));
}

// ISO-8601 in UTC with whole seconds and "Z": "2026-01-05T09:00:00Z".
QString formatDate(const QDateTime& date);
// Accepts "Z" or an offset, with or without fractions. Invalid QDateTime when unreadable.
QDateTime parseDate(const QString& text);

// Text layout of written documents. Keys are always sorted.
struct Style {
    bool pretty = true;
    int indent = 2;
    QString keySeparator = QStringLiteral(" : ");  // pretty form; the compact form uses ":"
    bool escapeSlashes = false;
};
// Numbers with no fraction are written as integers; non-finite numbers throw JsonError.
QByteArray encode(const QJsonValue& value, const Style& style = {});
QByteArray encodeCompact(const QJsonValue& value);

// Writes the whole file through a temporary file beside it (temporaryName: hidden, marked as
// Velmo's, made anew for the user alone, 0600) that is written unbuffered, synced and only then renamed over the old
// file. Any failure (a full disk included) removes the temporary file and leaves the old
// file byte for byte; the PlatformError carries errno as its code and the system's reason
// in its description ("could not write x.json: No space left on device"). Creates missing
// folders as makePrivateFolder does. A link at `path` is followed (the file it points to is
// replaced, in its own folder: dotfile managers keep config files as links) unless `links`
// refuses it: then the new file takes the link's own place and what it pointed at is left
// as it was, for files in Velmo's own folders, which no one keeps as links.
void writeFileAtomic(const QString& path, const QByteArray& bytes,
                     BoundedFile::Links links = BoundedFile::Links::follow);

// The same inside the open folder `folder` (a descriptor), for a folder whose name another
// program could swap for a link: the temporary file, the rename and the folder's sync are
// all relative to the descriptor, and a link in `name`'s place is replaced, never followed.
// Makes no folder.
void writeFileAtomicAt(int folder, const QString& name, const QByteArray& bytes);

// Writes every byte to an open file, resuming after interruptions. Returns 0, or the errno
// of the failed write (ENOSPC for a write that made no progress).
int writeAll(int fd, const QByteArray& bytes);

// Creates the folder and its missing parents, each new one for the user alone (0700);
// folders that exist keep their modes. Throws PlatformError with the system's reason.
void makePrivateFolder(const QString& path);

// A fresh name of a temporary file `target` is written through: hidden, with Velmo's
// marker and a random part, a form no user gives a file
// (".a.json.velmo-save-Xy12Zq34Ab56" for "a.json").
QString temporaryName(const QString& target);
// Whether `name` has the form temporaryName gives, and of which file: that of a temporary
// file writeFileAtomic leaves behind when the process dies inside a write. The name alone
// never makes a file Velmo's: UnfinishedWrites::isOwn asks the file itself.
std::optional<QString> temporaryOf(const QString& name);
// The length of the random part of a temporary name, and the marker before it.
inline constexpr int kTemporaryRandom = 12;
inline constexpr char kTemporaryMarker[] = ".velmo-save-";

}  // namespace velmo::json
