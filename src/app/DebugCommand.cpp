/*
 * Cuts a debug command's text into a word and an argument, and reads arguments in the shapes the
 * commands expect. parse() makes the first cut; the other readers then work on the argument alone
 * and hold no state. The readers for pairs, pieces and integers return nullopt when the shape does
 * not fit, which lets a caller skip the command without handling errors.
 */
#include "app/DebugCommand.h"

#include <QRegularExpression>
#include <cmath>

namespace velmo {

namespace {

// Splits at `separator` at most `maxSplits` times, dropping empty pieces; the rest after
// the last split is one piece, unchanged (it may begin with the separator).
QStringList splitLimited(const QString& text, QChar separator, int maxSplits) {
    // Only non-empty pieces count towards the limit, so repeated separators do not use it up. With
    // '|' and a limit of 2, "a||b|c|d" gives "a", "b" and "c|d": the empty piece is skipped, and
    // the rest after "b" is kept whole.
    QStringList pieces;
    int from = 0;
    const int n = text.size();
    while (from < n) {
        int end = text.indexOf(separator, from);
        if (end < 0)
            end = n;
        if (end > from)
            pieces << text.mid(from, end - from);
        from = end + 1;
        if (pieces.size() == maxSplits) {
            if (from < n)
                pieces << text.mid(from);
            break;
        }
    }
    return pieces;
}

}  // namespace

DebugCommand DebugCommand::parse(const QString& text) {
    const QStringList pieces = splitLimited(text, QLatin1Char(' '), 1);
    DebugCommand c;
    if (!pieces.isEmpty())
        c.word = pieces[0];
    if (pieces.size() > 1)
        c.argument = pieces[1];
    return c;
}

std::optional<std::pair<double, double>> DebugCommand::numberPair(const QString& argument) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    QList<double> numbers;
    for (const QString& piece : words(argument)) {
        if (!decimal.match(piece).hasMatch())
            continue;
        const double v = piece.toDouble();
        // A piece can match the pattern and still overflow: "1e999" becomes infinity and is
        // dropped here.
        if (std::isfinite(v))
            numbers << v;
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return std::make_pair(numbers[0], numbers[1]);
}

QStringList DebugCommand::words(const QString& argument) { return argument.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

std::optional<std::array<QString, 3>> DebugCommand::slackPieces(const QString& argument) {
    const QStringList pieces = splitLimited(argument, QLatin1Char('|'), 2);
    // Fewer than two separators with text around them, as in "a|b", leave too few pieces. A
    // further "|" stays inside the third piece.
    if (pieces.size() != 3)
        return std::nullopt;
    return std::array<QString, 3>{pieces[0], pieces[1], pieces[2]};
}

std::optional<std::pair<QString, QString>> DebugCommand::wordAndRest(const QString& argument) {
    const QStringList pieces = splitLimited(argument, QLatin1Char(' '), 1);
    if (pieces.size() != 2)
        return std::nullopt;
    return std::make_pair(pieces[0], pieces[1]);
}

std::optional<int> DebugCommand::integer(const QString& argument) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    if (!whole.match(argument).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int v = argument.toInt(&ok);
    // The pattern puts no limit on length, so toInt() still has to catch overflow: 2147483648 has
    // the right form but gives nullopt.
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString DebugCommand::stateLine(const MeetingState& state, const std::optional<QString>& trouble) {
    QString line = QStringLiteral("state: ") + state.kindName();
    // Only a failure carries its text into the line; for other kinds the name stands alone.
    if (state.isFailed())
        line += QStringLiteral("(\"%1\")").arg(state.text);
    if (trouble)
        line += QStringLiteral(" · trouble: ") + *trouble;
    return line;
}

SettingsPane DebugCommand::settingsPane(const QString& argument) {
    return SettingsPanes::fromRaw(argument).value_or(SettingsPane::account);
}

}  // namespace velmo
