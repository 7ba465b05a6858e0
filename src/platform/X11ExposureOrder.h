#pragma once
// Where the server's reports of a window's exposed pixels stand among the application's own
// requests. The server handles one client's requests in order and stamps every event it
// sends that client with the number of the client's last request it had handled. A report
// stamped before a request's number was made before the server handled that request, so
// an image sent after the request reaches the pixels reported. A report stamped at or
// after it may have been made after the image: another client uncovered pixels the image
// was clipped away from (a window manager that clips its frame to the window's shape does
// so a moment after the window changed its shape).
//
// It watches one window's Expose events on the application's X connection (Qt's); off X11
// it knows nothing.
#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QRect>
#include <QWindow>
#include <optional>
#include <vector>

namespace velmo {

class X11ExposureOrder : public QAbstractNativeEventFilter {
public:
    explicit X11ExposureOrder(QWindow* window);
    ~X11ExposureOrder() override;
    X11ExposureOrder(const X11ExposureOrder&) = delete;
    X11ExposureOrder& operator=(const X11ExposureOrder&) = delete;

    // Sends a request that does nothing and gives its number: whatever is sent next comes
    // after it. Nullopt off X11.
    std::optional<quint32> mark();
    // A report of the window's exposed pixels: a rectangle of the window in device pixels
    // and the number of the last request the server had handled when it made the report.
    struct Report {
        QRect rect;
        quint32 stamp;
    };
    // The reports that came since the last call, oldest first. Reports that came before the
    // first mark are not kept: they cannot be placed.
    std::vector<Report> takeReports();

    // Whether request number `a` comes before `b` (the numbers wrap around).
    static bool before(quint32 a, quint32 b) { return qint32(a - b) < 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWindow> window_;
    // Events carry the low 16 bits of the number: they are placed beside the last mark.
    std::optional<quint32> lastMark_;
    static constexpr size_t keptReports = 256;
    std::vector<Report> reports_;
};

}  // namespace velmo
