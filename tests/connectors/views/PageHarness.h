#pragma once
// Shows one page of Velmo.Connectors offscreen in a window of its own, with its model
// handed in, so tests can read what it shows and press its buttons.

#include "connectors/views/ConnectorsTypes.h"
#include "support/QuickStage.h"

namespace velmo::test {

class PageHarness : public QuickStage {
public:
    PageHarness(const QString& page, QObject* model, QSize size = QSize(560, 640))
        : QuickStage(document(page), {{QStringLiteral("model"), QVariant::fromValue(model)}}, size) {}

    QQuickItem* find(const QString& name) const {
        const QList<QQuickItem*> found = all(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QList<QQuickItem*> all(const QString& name) const { return itemsNamed(name); }
    // Every item below the root, depth first in visual order.
    QList<QQuickItem*> tree() const { return treeBelow(root()); }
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
    static QString document(const QString& page) {
        registerConnectorsTypes();
        return "import QtQuick\nimport Velmo.Connectors\n" + page + " {}\n";
    }
};

}  // namespace velmo::test
