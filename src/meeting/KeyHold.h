#pragma once
// What a meeting does with speech heard while the keyring has not answered the engine's
// read of the AI key (a keyring still starting after login, or stuck): the engine cannot
// transcribe it yet, and the key may well be there. Such utterances are held, in memory
// only, and posted again in the order they were said once the read answers; only a read
// that answers without a key, or the hold's bounds, leave them untranscribed.
#include <QString>
#include <optional>

namespace velmo {

struct KeyHold {
    // How long speech is held, from the first utterance held: the keyring's calls each wait
    // up to the bus's 25 s time-out, and a keyring starting after login answers within
    // seconds; two minutes of speech are what a user may lose at most.
    static constexpr qint64 forMs = 120'000;
    // How much WAV is held at most (about two minutes and ten seconds of 16 kHz speech):
    // within the time bound continuous speech stays below it; it bounds the memory whatever
    // the cutter hands over.
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;
    // The pause between two asks of the engine whether the read has answered. The engine
    // itself waits up to 2 s for the read on each ask.
    static constexpr qint64 retryMs = 1'000;

    // The island's words while speech is held.
    static const QString text;

    // Whether the engine's reply to an utterance says that it could not transcribe it only
    // because the keyring has not answered the read of the key: no utterance was made, the
    // failure is the key's, and the key's state is "keyring".
    static bool waitsOnKeyring(const std::optional<QString>& errorKind, const std::optional<QString>& keyState,
                               bool hasUtterance);
    // Whether an utterance of `bytes` WAV joins a hold of `heldBytes` begun at `sinceMs`
    // (none: nothing is held) at `nowMs` on the monotonic clock.
    static bool takes(qint64 heldBytes, std::optional<qint64> sinceMs, qint64 bytes, qint64 nowMs);
    // Whether a hold begun at `sinceMs` has run out at `nowMs`.
    static bool runOut(qint64 sinceMs, qint64 nowMs);
};

}  // namespace velmo
