#pragma once
// The Slack bot token the engine reads for --slack: one key, "bot_token", in
// ~/.config/slack/config.json, written without disturbing the file's other keys. The new
// content goes to a fresh temporary file only the user can read, then takes the file's
// place in one step; the file always ends 0600 and new folders are 0700.
#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

namespace velmo::SlackConfig {

// The existing file is not a JSON object, or the temporary file cannot be made.
struct BadConfig : std::exception {
    const char* what() const noexcept override { return "bad slack config"; }
};

// ~/.config/slack/config.json of the current user.
QString path();

// The bytes to write: the existing object (or an empty one) with "bot_token" set to the
// trimmed token, pretty-printed with sorted keys. Throws json::JsonError for bytes that
// are not JSON and BadConfig for a top level that is not an object.
QByteArray merged(const std::optional<QByteArray>& existing, const QString& token);

// Writes the token into the file at `path`, synced (through DiskSync) before it takes the
// file's place: it waits for the disk, so the application runs it on its file writer's
// thread (FileWriter), never on the main thread. Throws PlatformError, json::JsonError or
// BadConfig; a file that exists but cannot be read fails the save, so its other keys
// are never dropped. On failure the file is as it was, and no temporary file is left.
void save(const QString& token, const QString& path);

}  // namespace velmo::SlackConfig
