#pragma once
// The frames of the island's named parts ("pill", "open", "close", "trail", "chooser",
// "history", "answer") in the island's own space (top-left origin, y down), and their
// union: what the panel keeps on screen and where the pill can be dragged. Every change
// is reported at once with the union of the non-empty frames and the pill's frame.
//
// In QML it watches the parts itself: once per frame, after the animations stepped, it
// maps each part into `space`; a part that is gone or hidden drops its frame.
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace velmo {

class DrawnFrames : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* space READ space WRITE setSpace NOTIFY spaceChanged)
    // Part name → item (null while the part is not there).
    Q_PROPERTY(QVariantMap parts READ parts WRITE setParts NOTIFY partsChanged)
    Q_PROPERTY(QRectF drawnUnion READ drawnUnion NOTIFY drawn)
    Q_PROPERTY(QRectF pill READ pill NOTIFY drawn)
public:
    using QObject::QObject;

    // Stores or removes one part's frame; reports when something changed. Returns
    // whether it reported.
    bool set(const QString& name, const std::optional<QRectF>& frame);
    // The union of the frames whose width and height are both above 0 (null when none).
    static QRectF unionOf(const QHash<QString, QRectF>& frames);

    const QHash<QString, QRectF>& frames() const { return frames_; }
    QRectF drawnUnion() const { return union_; }
    QRectF pill() const { return frames_.value(QStringLiteral("pill")); }

    // Called with every report (besides the signal); does nothing until set.
    std::function<void(const QRectF& drawnUnion, const QRectF& pill)> report;

    QQuickItem* space() const { return space_; }
    void setSpace(QQuickItem* space);
    QVariantMap parts() const { return parts_; }
    void setParts(const QVariantMap& parts);

    // Reads every part's frame now (the per-frame step).
    Q_INVOKABLE void collect();

signals:
    void drawn(QRectF drawnUnion, QRectF pill);
    void spaceChanged();
    void partsChanged();

private:
    void attach();

    QHash<QString, QRectF> frames_;
    QRectF union_;
    QPointer<QQuickItem> space_;
    QVariantMap parts_;
    // Held weakly: a part may go away before the map is given again.
    QHash<QString, QPointer<QQuickItem>> items_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection frameHook_;
};

}  // namespace velmo
