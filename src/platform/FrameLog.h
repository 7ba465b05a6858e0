#pragma once
// A frame counter that tells windows apart. Qt's own render-loop log writes one line per
// frame, but the software loop's line does not say which window drew it. With the logging
// category "velmo.frames" on (QT_LOGGING_RULES="velmo.frames=true"), every frame a watched
// window presents writes one line, "frame drawn: <name>", through Qt's logging, in order
// with the render loop's own lines. Off, which is the default, nothing is connected.
class QQuickWindow;
class QString;

namespace velmo::FrameLog {

// Names the window's frames from now on, while the category is on.
void watch(QQuickWindow* window, const QString& name);
// Writes "frame mark: <what>" now, while the category is on: a moment in order with the
// frames, which a count of them can start from (a long page's rows all in place).
void mark(const QString& what);

}  // namespace velmo::FrameLog
