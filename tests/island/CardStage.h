#pragma once
// Loads island QML offscreen with the module imported and named objects handed in as
// properties of the root, so tests can click, hover and read what shows.

#include "island/IslandTypes.h"
#include "support/QuickStage.h"

namespace velmo::test {

class CardStage : public QuickStage {
public:
    // `body` is the inside of the window's root Item (id root); `objects` become its
    // properties of type var.
    CardStage(const QString& body, const QVariantMap& objects, QSize size = QSize(800, 700))
        : QuickStage(document(body, objects), objects, size) {}

    // The object named `name`, among QObject children or in the item tree (delegates of a
    // Repeater have no QObject parent); popups (menus) live in the window's overlay.
    template <typename T = QQuickItem>
    T* find(const QString& name) const {
        if (auto* found = root()->findChild<T*>(name))
            return found;
        const QList<QQuickItem*> items = itemsNamed(name, contentItem());
        if (!items.isEmpty())
            if (auto* found = qobject_cast<T*>(items.first()))
                return found;
        return contentItem()->findChild<T*>(name);
    }
    // Every item named `name` in the item tree below `from`.
    static QList<QQuickItem*> findAll(QQuickItem* from, const QString& name) {
        QList<QQuickItem*> out;
        for (QQuickItem* item : treeBelow(from))
            if (item->objectName() == name)
                out << item;
        return out;
    }

private:
    static QString document(const QString& body, const QVariantMap& objects) {
        registerIslandTypes();
        QString props;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            props += "    property var " + it.key() + "\n";
        return "import QtQuick\nimport QtQuick.Controls.Basic\nimport Velmo.Design\nimport Velmo.Island\n"
               "Item {\n    id: root\n" +
               props + body + "\n}\n";
    }
};

}  // namespace velmo::test
