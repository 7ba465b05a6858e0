#include "platform/FrameLog.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QString>

namespace velmo::FrameLog {

namespace {

Q_LOGGING_CATEGORY(frames, "velmo.frames", QtWarningMsg)

}  // namespace

void watch(QQuickWindow* window, const QString& name) {
    if (!window || !frames().isDebugEnabled())
        return;
    // The threaded render loop emits this on its render thread: the line is written there,
    // when the frame is presented, not when the main thread next gets to it.
    const QByteArray line = "frame drawn: " + name.toUtf8();
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [line] { qCDebug(frames, "%s", line.constData()); },
        Qt::DirectConnection);
}

void mark(const QString& what) {
    if (frames().isDebugEnabled())
        qCDebug(frames, "frame mark: %s", what.toUtf8().constData());
}

}  // namespace velmo::FrameLog
