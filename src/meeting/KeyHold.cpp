/*
 * Judges a hold purely from the values passed in; the caller keeps the held bytes and the start
 * time.
 */
#include "meeting/KeyHold.h"

namespace velmo {

const QString KeyHold::text = QStringLiteral("AI 키를 읽을 때까지 들은 말을 잡아 두고 있어요");

bool KeyHold::waitsOnKeyring(const std::optional<QString>& errorKind, const std::optional<QString>& keyState,
                             bool hasUtterance) {
    return !hasUtterance && errorKind == QLatin1String("key") && keyState == QLatin1String("keyring");
}

bool KeyHold::takes(qint64 heldBytes, std::optional<qint64> sinceMs, qint64 bytes, qint64 nowMs) {
    // At exactly 120,000 ms the hold is already over, however few bytes it has.
    if (sinceMs && runOut(*sinceMs, nowMs))
        return false;
    return heldBytes + bytes <= maxBytes;
}

bool KeyHold::runOut(qint64 sinceMs, qint64 nowMs) { return nowMs - sinceMs >= forMs; }

}  // namespace velmo
