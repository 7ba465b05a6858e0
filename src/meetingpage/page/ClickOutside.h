#pragma once
// Watches a window for left-button presses away from one item (the title's field): such a
// press is passed on unchanged, and once it has been delivered `outside` is emitted. A
// press within 8 points of the item counts as inside. The filter is installed only while
// `active` is true and the item is in a window; at most one is installed at a time.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class ClickOutside : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    static constexpr double margin = 8;

    // Whether a press at `point` (window coordinates) lies outside `frame` grown by the margin.
    static bool isOutside(const QRectF& frame, const QPointF& point);

    explicit ClickOutside(QObject* parent = nullptr);
    ~ClickOutside() override;

    QQuickItem* item() const { return item_; }
    void setItem(QQuickItem* item);
    bool active() const { return active_; }
    void setActive(bool active);
    bool installed() const { return watched_ != nullptr; }

signals:
    void itemChanged();
    void activeChanged();
    void outside();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rewatch();
    void stopWatching();

    QPointer<QQuickItem> item_;
    QPointer<QQuickWindow> watched_;
    QMetaObject::Connection windowLink_;
    bool active_ = false;
};

}  // namespace velmo
