#include "mainwindow/PagePosition.h"

#include <QQuickItem>
#include <algorithm>

#include "meetingpage/page/PageRows.h"

namespace velmo {

namespace {

PageRows* rowsOf(QQuickItem* list) {
    return list ? qobject_cast<PageRows*>(list->property("model").value<QObject*>()) : nullptr;
}

QQuickItem* itemAt(QQuickItem* list, int index) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

}  // namespace

std::optional<PagePosition> PagePosition::read(QQuickItem* list, const QString& page) {
    const PageRows* rows = rowsOf(list);
    if (!rows || rows->rowCount() == 0)
        return std::nullopt;
    const double top = list->property("contentY").toDouble();
    int index = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, list->width() / 2),
                              Q_ARG(qreal, top));
    // Above the first row (in the list's top margin) or past the last.
    if (index < 0) {
        const QQuickItem* first = itemAt(list, 0);
        index = !first || top < first->y() ? 0 : rows->rowCount() - 1;
    }
    const QQuickItem* item = itemAt(list, index);
    const double into = item ? top - item->y() : 0;
    // A page at its top is where a new one starts anyway.
    if (index == 0 && into <= 0)
        return std::nullopt;
    return PagePosition{page, rows->rows().at(index).key, into};
}

bool PagePosition::apply(QQuickItem* list, std::optional<int> at) const {
    const PageRows* rows = rowsOf(list);
    const int index = !rows ? -1 : at ? *at : rows->indexOf(row);
    if (index < 0 || index >= rows->rowCount() || rows->rows().at(index).key != row)
        return false;
    // ListView.Beginning: the row is made, and laid out with its neighbours, now.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0));
    const QQuickItem* item = itemAt(list, index);
    if (!item)
        return false;
    list->setProperty("contentY", item->y() + std::min(into, item->height()));
    // The rows around the new position are made before the first frame, not during it.
    QMetaObject::invokeMethod(list, "forceLayout");
    return true;
}

QString PagePosition::describe() const {
    return QStringLiteral("%1 %2").arg(row, QString::asprintf("%+.0f", into));
}

}  // namespace velmo
