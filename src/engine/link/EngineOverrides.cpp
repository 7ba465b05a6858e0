/*
 * Turns a developer's stored preferences into changes to the engine's launch environment and into
 * a choice of data root. Stored text is trimmed or validated first, and a value that fails is
 * skipped, leaving whatever the environment already held. EngineProcess::start() builds the base
 * environment, then calls apply() on it, so the order decides who wins: a stored model replaces an
 * inherited or bundled one. Nothing is cached here, so each launch reads the preferences again.
 */
#include "engine/link/EngineOverrides.h"

#include <QRegularExpression>
#include <cmath>

#include "platform/Preferences.h"
#include "platform/UserDefaults.h"

namespace velmo::EngineOverrides {

namespace {

bool blank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool blankOrBreak(QChar c) { return blank(c) || c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// Text made up only of cut characters leaves both ends meeting, so the result is empty; inner
// blanks stay: " a b\n" gives "a b" with blankOrBreak.
QString trimmed(const QString& text, bool (*cut)(QChar)) {
    qsizetype from = 0, to = text.size();
    while (from < to && cut(text[from]))
        ++from;
    while (to > from && cut(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

std::optional<QString> storedText(const UserDefaults& defaults, const QString& key) {
    const std::optional<QString> v = defaults.stringValue(key);
    if (!v)
        return std::nullopt;
    const QString t = trimmed(*v, blankOrBreak);
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

Threshold threshold(const QString& text) {
    // Only spaces and tabs count as unset here; a lone line break goes on and fails the pattern as
    // invalid.
    if (trimmed(text, blank).isEmpty())
        return {true, std::nullopt};
    QString number = trimmed(text, blankOrBreak);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    // Decimal digits only: no hexadecimal, no "inf" or "nan", nothing before or after.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!decimal.match(number).hasMatch())
        return {false, std::nullopt};
    bool ok = false;
    // The pattern bounds the form, not the size: "1e400" matches but overflows, and "1,5" becomes
    // 1.5, above the range.
    const double v = number.toDouble(&ok);  // the C locale
    if (!ok || !std::isfinite(v) || v < 0 || v > 1)
        return {false, std::nullopt};
    // The text is passed on, not the parsed double, so " 0,35 " yields exactly "0.35" with no
    // rounding.
    return {true, number};
}

void apply(QProcessEnvironment& env, const UserDefaults& defaults) {
    const std::pair<QString, QString> models[] = {{Preferences::devSttModel, QStringLiteral("VELMO_STT_MODEL")},
                                                  {Preferences::devAnswerModel, QStringLiteral("VELMO_ANSWER_MODEL")},
                                                  {Preferences::devOstrelModel, QStringLiteral("VELMO_OSTREL_MODEL")}};
    for (const auto& [key, name] : models)
        if (const auto v = storedText(defaults, key))
            env.insert(name, *v);
    const std::pair<QString, QString> thresholds[] = {
        {Preferences::devGateThreshold, QStringLiteral("VELMO_GATE_THRESHOLD")},
        {Preferences::devShowThreshold, QStringLiteral("VELMO_SHOW_THRESHOLD")}};
    for (const auto& [key, name] : thresholds) {
        const std::optional<QString> stored = defaults.stringValue(key);
        if (!stored)
            continue;
        // Valid without a value means blank, so both must hold before the variable is replaced.
        const Threshold t = threshold(*stored);
        if (t.valid && t.value)
            env.insert(name, *t.value);
    }
    // Off or missing does not remove a VELMO_LOG_TEXT that was inherited.
    if (defaults.boolValue(Preferences::devDebugText).value_or(false))
        env.insert(QStringLiteral("VELMO_LOG_TEXT"), QStringLiteral("1"));
}

// Neither path is trimmed, since a folder name may begin or end with a space.
std::optional<QString> root(const QProcessEnvironment& env, const UserDefaults& defaults) {
    const QString configured = env.value(QStringLiteral("VELMO_ROOT"));
    if (!configured.isEmpty())
        return configured;
    const std::optional<QString> stored = defaults.stringValue(Preferences::engineRoot);
    if (stored && !stored->isEmpty())
        return stored;
    return std::nullopt;
}

}  // namespace velmo::EngineOverrides
