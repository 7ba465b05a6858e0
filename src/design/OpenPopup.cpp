/*
 * Finds the popup drawn last in a window's overlay and answers questions about it by asking the
 * meta-object system for class names, enum keys and properties, so no Qt Quick popup class has to
 * be included.
 */
#include "design/OpenPopup.h"

#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>

namespace velmo {

QObject* OpenPopup::topmost(QQuickWindow* window) {
    if (!window)
        return nullptr;
    QObject* top = nullptr;
    double topZ = 0;
    for (QQuickItem* layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        // Drawn in order of z, and in order of opening among equals.
        for (QQuickItem* item : layer->childItems()) {
            // The overlay's children are the visual items; the popup is the item's QObject parent.
            QObject* popup = item->parent();
            if (!item->isVisible() || !item->inherits("QQuickPopupItem") || !popup || popup->inherits("QQuickToolTip"))
                continue;
            if (!top || item->z() >= topZ) {
                top = popup;
                topZ = item->z();
            }
        }
    }
    return top;
}

bool OpenPopup::closesOnEscape(const QObject* popup) {
    if (!popup)
        return false;
    const QMetaObject* meta = popup->metaObject();
    const int index = meta->indexOfEnumerator("ClosePolicyFlag");
    if (index < 0)
        return false;
    // An unknown key gives -1, whose bits would match any nonzero policy, so only a positive flag
    // is tested.
    const int escape = meta->enumerator(index).keyToValue("CloseOnEscape");
    return escape > 0 && (popup->property("closePolicy").toInt() & escape) != 0;
}

bool OpenPopup::modal(const QObject* popup) { return popup && popup->property("modal").toBool(); }

}  // namespace velmo
