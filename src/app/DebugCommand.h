#pragma once
// The text of one debug command: a command word, optionally one space and an argument,
// and the ways a command splits its argument further. Pure, so every splitting rule is
// checked with a table.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>

#include "meeting/MeetingState.h"
#include "meetingpage/window/SettingsPane.h"

namespace velmo {

struct DebugCommand {
    QString word;      // empty for an empty text
    QString argument;  // the rest after the first space, unchanged; empty when absent

    // Split once at the first space, empty pieces dropped.
    static DebugCommand parse(const QString& text);

    // Numeric pairs (`size`, `click`, `move`): the pieces that read as finite decimal
    // numbers, acting only when exactly two remain. "nan" and "inf" are not numbers here:
    // a non-finite point would be stored and break placement on every later launch.
    static std::optional<std::pair<double, double>> numberPair(const QString& argument);
    // Word lists (`focus`, `rebuild`): split at every space, empty pieces dropped.
    static QStringList words(const QString& argument);
    // `slack`: split at the first two "|", empty pieces dropped; exactly three pieces.
    static std::optional<std::array<QString, 3>> slackPieces(const QString& argument);
    // `replay` and `ai-key`: a first word and the rest, when both are there.
    static std::optional<std::pair<QString, QString>> wordAndRest(const QString& argument);
    // `settings`: the pane of that raw value; the account pane for a missing or unknown word.
    static SettingsPane settingsPane(const QString& argument);
    // `look`: a decimal integer with an optional sign.
    static std::optional<int> integer(const QString& argument);

    // The log's state line: "state: idle", "state: failed(\"…\")", with " · trouble: …"
    // while the meeting has a trouble text.
    static QString stateLine(const MeetingState& state, const std::optional<QString>& trouble);
};

}  // namespace velmo
