#pragma once
// Loads a piece of QML offscreen in a window of its own, so tests can click, hover and
// read what it shows.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "design/DesignTypes.h"

namespace velmo::test {

class ViewHarness {
public:
    // `body` is the inside of the window's root Item; the file imports QtQuick, the
    // Basic controls and Velmo.Design, and any further `imports` (whole import lines).
    explicit ViewHarness(const QString& body, QSize size = QSize(400, 300), const QString& imports = {}) {
        registerDesignTypes();
        component_ = std::make_unique<QQmlComponent>(&engine_);
        component_->setData(("import QtQuick\nimport QtQuick.Controls.Basic\nimport Velmo.Design\n" + imports +
                             "Item {\n    id: root\n" +
                             body + "\n}\n")
                                .toUtf8(),
                            QUrl(QStringLiteral("qrc:/test/View.qml")));
        root_.reset(qobject_cast<QQuickItem*>(component_->create()));
        if (!root_)
            return;
        window_.resize(size);
        root_->setParentItem(window_.contentItem());
        root_->setSize(size);
        window_.show();
        exposed_ = QTest::qWaitForWindowExposed(&window_);
    }

    bool ok() const { return root_ != nullptr && exposed_; }
    QString errors() const { return exposed_ || !root_ ? component_->errorString() : QStringLiteral("not shown"); }
    QQuickWindow* window() { return &window_; }
    QQuickItem* root() const { return root_.get(); }

    // The object named `name` (objectName) below the root; a child property `id` of the
    // root if there is no such object.
    template <typename T = QQuickItem>
    T* find(const QString& name) const {
        if (auto* found = root_->findChild<T*>(name))
            return found;
        return qvariant_cast<T*>(root_->property(name.toUtf8().constData()));
    }

    QPoint centreOf(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

private:
    QQmlEngine engine_;
    std::unique_ptr<QQmlComponent> component_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
    bool exposed_ = false;
};

}  // namespace velmo::test
