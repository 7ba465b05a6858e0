#pragma once
// One QML document loaded offscreen in a window of its own, so view tests can click,
// hover and read what shows. The per-module harnesses build on it: they choose the
// document and how a named object is looked up.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <memory>

namespace velmo::test {

class QuickStage {
public:
    // `source` is a whole QML document; `properties` are the root's initial properties.
    QuickStage(const QString& source, const QVariantMap& properties, QSize size) {
        component_ = std::make_unique<QQmlComponent>(&engine_);
        component_->setData(source.toUtf8(), QUrl(QStringLiteral("qrc:/test/Stage.qml")));
        if (component_->isError())  // creating from a broken document would crash
            return;
        root_.reset(qobject_cast<QQuickItem*>(component_->createWithInitialProperties(properties)));
        if (!root_)
            return;
        window_.resize(size);
        root_->setParentItem(window_.contentItem());
        root_->setSize(size);
        window_.show();
        exposed_ = QTest::qWaitForWindowExposed(&window_);
    }
    QuickStage(const QuickStage&) = delete;
    QuickStage& operator=(const QuickStage&) = delete;

    bool ok() const { return root_ != nullptr && exposed_; }
    QString errors() const { return exposed_ || !root_ ? component_->errorString() : QStringLiteral("not shown"); }
    QQuickWindow* window() { return &window_; }
    QQuickItem* root() const { return root_.get(); }
    // The window's own root item: popups and menus live in its overlay, outside root().
    QQuickItem* contentItem() const { return window_.contentItem(); }

    // Every item named `name` in the visual tree below `from` (the root by default), depth
    // first: a Repeater's or a list's delegates are not QObject children of their view.
    QList<QQuickItem*> itemsNamed(const QString& name, QQuickItem* from = nullptr) const {
        QList<QQuickItem*> out;
        for (QQuickItem* item : treeBelow(from ? from : root_.get()))
            if (item->objectName() == name)
                out << item;
        return out;
    }
    // Those of them that are visible, and the first of those (null when none).
    QList<QQuickItem*> shownNamed(const QString& name) const {
        QList<QQuickItem*> out;
        for (QQuickItem* item : itemsNamed(name))
            if (item->isVisible())
                out << item;
        return out;
    }
    QQuickItem* shown(const QString& name) const {
        const QList<QQuickItem*> all = shownNamed(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    // Every item below `from`, depth first in visual order.
    static QList<QQuickItem*> treeBelow(QQuickItem* from) {
        QList<QQuickItem*> out;
        if (!from)
            return out;
        for (QQuickItem* child : from->childItems()) {
            out << child;
            out += treeBelow(child);
        }
        return out;
    }

    // The kit tooltip saying `text` among the objects below `from`, or null.
    static QObject* toolTipBelow(QObject* from, const QString& text) {
        for (QObject* o : from->findChildren<QObject*>())
            if (o->inherits("QQuickToolTip") && o->property("text").toString() == text)
                return o;
        return nullptr;
    }

    // Lays out what changed since the last frame: an item that just appeared, or moved
    // because another did, is where a press would land only once the window has polished.
    void settle() { QQuickTest::qWaitForPolish(&window_); }
    QPoint centreOf(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Presses an item the way the pointer does.
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        settle();
        QTest::mouseClick(&window_, button, Qt::NoModifier, centreOf(item));
    }
    void hover(QQuickItem* item) {
        settle();
        QTest::mouseMove(&window_, centreOf(item));
    }

private:
    QQmlEngine engine_;
    std::unique_ptr<QQmlComponent> component_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
    bool exposed_ = false;
};

}  // namespace velmo::test
