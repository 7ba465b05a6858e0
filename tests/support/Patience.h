#pragma once
// How long a test waits for something another party does: a child process, the window
// manager, the sound server, a fake server's thread. On a loaded or two-core machine that
// can take many times longer than usual, so a positive wait is generous: it ends as soon
// as the state holds, and only a fault waits it out.
#include <QTest>

namespace velmo::test {
inline constexpr int kPatienceMs = 30000;
}

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::velmo::test::kPatienceMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, ::velmo::test::kPatienceMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::velmo::test::kPatienceMs)
