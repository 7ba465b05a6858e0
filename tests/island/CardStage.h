#pragma once
// Loads island QML offscreen with the module imported and named objects handed in as
// properties of the root, so tests can click, hover and read what shows.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "island/IslandTypes.h"

namespace velmo::test {

class CardStage {
public:
    // `body` is the inside of the window's root Item (id root); `objects` become its
    // properties of type var.
    CardStage(const QString& body, const QVariantMap& objects, QSize size = QSize(800, 700)) {
        registerIslandTypes();
        QString props;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            props += "    property var " + it.key() + "\n";
        component_ = std::make_unique<QQmlComponent>(&engine_);
        component_->setData(("import QtQuick\nimport QtQuick.Controls.Basic\nimport Velmo.Design\nimport Velmo.Island\n"
                             "Item {\n    id: root\n" +
                             props + body + "\n}\n")
                                .toUtf8(),
                            QUrl(QStringLiteral("qrc:/test/Stage.qml")));
        root_.reset(qobject_cast<QQuickItem*>(component_->createWithInitialProperties(objects)));
        if (!root_)
            return;
        window_.resize(size);
        root_->setParentItem(window_.contentItem());
        root_->setSize(size);
        window_.show();
        exposed_ = QTest::qWaitForWindowExposed(&window_);
    }
    ~CardStage() { root_.reset(); }

    bool ok() const { return root_ != nullptr && exposed_; }
    QString errors() const { return component_->errorString(); }
    QQuickWindow* window() { return &window_; }
    QQuickItem* root() const { return root_.get(); }

    // The object named `name`, among QObject children or in the item tree (delegates of a
    // Repeater have no QObject parent); popups (menus) live in the window's overlay.
    template <typename T = QQuickItem>
    T* find(const QString& name) const {
        if (auto* found = root_->findChild<T*>(name))
            return found;
        if (auto* found = qobject_cast<T*>(findItem(window_.contentItem(), name)))
            return found;
        return window_.contentItem()->findChild<T*>(name);
    }
    // Every item named `name` in the item tree below `from`.
    static QList<QQuickItem*> findAll(QQuickItem* from, const QString& name) {
        QList<QQuickItem*> out;
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name)
                out.append(child);
            out += findAll(child, name);
        }
        return out;
    }
    QPoint centreOf(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&window_, button, Qt::NoModifier, centreOf(item));
    }
    void hover(QQuickItem* item) { QTest::mouseMove(&window_, centreOf(item)); }

private:
    static QQuickItem* findItem(QQuickItem* from, const QString& name) {
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }

    QQmlEngine engine_;
    std::unique_ptr<QQmlComponent> component_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
    bool exposed_ = false;
};

}  // namespace velmo::test
