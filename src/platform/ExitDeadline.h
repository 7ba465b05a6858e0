#pragma once
// A bound on the process's end. A quit waits for what it must (the last writes, the notes),
// each wait within its own bound, but what it calls on the way (a sync of a disk that no
// longer answers, a library's teardown) may still hold it: once armed, the process ends at
// the deadline whatever holds it, unless the end came first (`disarm`). What a write cut
// off this way leaves is what a crash leaves, and the next launch settles it.
#include <QString>
#include <functional>

namespace velmo {

class ExitDeadline {
public:
    // Arms the deadline `withinMs` from now (again, when armed). At it `why` goes to the
    // log, and the process ends with `status`.
    static void arm(qint64 withinMs, const QString& why, int status = 0);
    // The process's end was reached in time: the deadline no longer ends it. Waits for a
    // deadline ending the process at this very moment.
    static void disarm();

    // What a test puts in place of the process's end while it lives: it is given the
    // status, and the deadline is disarmed once it returns.
    using End = std::function<void(int status)>;
    class Replacement {
    public:
        explicit Replacement(End end);
        ~Replacement();
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;
    };
};

}  // namespace velmo
