#pragma once
// Value types that tests pass through data columns and signal spies. Declared once, before
// any test's code, so every file of a test executable sees the same declaration first.
#include <QMetaType>
#include <QString>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
