#pragma once
// Shows one page of Velmo.Connectors offscreen in a window of its own, with its model
// handed in, so tests can read what it shows and press its buttons.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>

#include "connectors/views/ConnectorsTypes.h"

namespace velmo::test {

class PageHarness {
public:
    PageHarness(const QString& page, QObject* model, QSize size = QSize(560, 640)) {
        registerConnectorsTypes();
        component_ = std::make_unique<QQmlComponent>(&engine_);
        component_->setData(("import QtQuick\nimport Velmo.Connectors\n" + page + " {}\n").toUtf8(),
                            QUrl(QStringLiteral("qrc:/test/Page.qml")));
        root_.reset(qobject_cast<QQuickItem*>(
            component_->createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}})));
        if (!root_)
            return;
        window_.resize(size);
        root_->setParentItem(window_.contentItem());
        root_->setSize(size);
        window_.show();
        exposed_ = QTest::qWaitForWindowExposed(&window_);
    }

    bool ok() const { return root_ != nullptr && exposed_; }
    QString errors() const { return component_->errorString(); }
    QQuickItem* root() const { return root_.get(); }

    // Items are searched along the visual tree: a Repeater's items are not its QObject children.
    QQuickItem* find(const QString& name) const {
        const QList<QQuickItem*> found = all(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QList<QQuickItem*> all(const QString& name) const {
        QList<QQuickItem*> out;
        for (QQuickItem* item : tree())
            if (item->objectName() == name)
                out << item;
        return out;
    }
    // Every item below the root, depth first in visual order.
    QList<QQuickItem*> tree() const {
        QList<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                out << child;
                walk(child);
            }
        };
        walk(root_.get());
        return out;
    }
    // Whether the item and every item above it are shown.
    static bool shown(QQuickItem* item) { return item && item->isVisible() && item->opacity() > 0; }
    // The text of a Text item, or the label of a button's look.
    static QString textOf(QQuickItem* item) {
        if (!item)
            return {};
        if (auto* look = item->property("contentItem").value<QQuickItem*>())
            return look->property("label").toString();
        return item->property("text").toString();
    }
    // Presses a button the way the pointer does.
    void click(QQuickItem* item) {
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, centre);
    }
    // Every shown text of the page, in tree order.
    QStringList texts() const {
        QStringList out;
        for (QQuickItem* o : tree())
            if ((o->inherits("QQuickText") || o->inherits("QQuickTextEdit")) && shown(o) && visibleUpwards(o))
                out << o->property("text").toString();
        return out;
    }
    static bool visibleUpwards(QQuickItem* item) {
        for (QQuickItem* i = item; i; i = i->parentItem())
            if (!i->isVisible())
                return false;
        return true;
    }

private:
    QQmlEngine engine_;
    std::unique_ptr<QQmlComponent> component_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
    bool exposed_ = false;
};

}  // namespace velmo::test
