#pragma once
// Waits until a window has drawn its last frame asked for: a span of `quietMs` with no
// frame swapped. A test that counts the frames a still view draws counts from there, not
// after a fixed wait, since a loaded machine can draw the frame of a change made before
// the count much later than usual.
#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>
#include <QTest>

#include "Patience.h"

namespace velmo::test {

inline bool waitForQuietWindow(QQuickWindow* window, int quietMs = 150, int timeoutMs = kPatienceMs) {
    qint64 lastFrame = 0;
    QElapsedTimer clock;
    clock.start();
    const QMetaObject::Connection counting =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { lastFrame = clock.elapsed(); });
    bool quiet = false;
    while (!quiet && clock.elapsed() < timeoutMs) {
        QTest::qWait(quietMs / 3);
        quiet = clock.elapsed() - lastFrame >= quietMs;
    }
    QObject::disconnect(counting);
    return quiet;
}

}  // namespace velmo::test
