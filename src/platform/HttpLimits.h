#pragma once
// The bounds of one HTTP exchange beyond the request's idle time-out: no answer's size or
// pace is up to the other side. Every exchange carries them, and the cap has no default and
// no "unlimited" value, so a request cannot go out without one.
#include <QtGlobal>
#include <algorithm>

namespace velmo {

// A reply cut by one of these is no answer: status 0, `error` OperationCanceledError for the
// deadline and UnknownContentError for a body over the cap, described in `errorString`.
// Within limits, a successful head whose body did not come whole (cut off, or failing to
// unpack) is no answer either: status 0, with the transfer's own error.
struct HttpLimits {
    // `maxBodyBytes`: the largest answer body taken (below 0 counts as 0);
    // `deadlineMs`: the whole exchange, from sending; 0: wholeFor the request's idle time-out
    // (no exchange is bounded by silence alone: a host that keeps sending a byte now and then
    // would hold it for ever).
    explicit constexpr HttpLimits(qint64 maxBodyBytes, qint64 deadlineMs = 0)
        : maxBodyBytes(std::max<qint64>(maxBodyBytes, 0)), deadlineMs(deadlineMs) {}
    qint64 maxBodyBytes;
    qint64 deadlineMs;

    // The bound on a whole exchange that names none, `idleMs` its idle time-out (0: none):
    // three times that, two minutes without one.
    static constexpr qint64 wholeFor(qint64 idleMs) { return idleMs > 0 ? 3 * idleMs : 120'000; }
};

}  // namespace velmo
