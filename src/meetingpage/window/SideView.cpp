/*
 * Converts side views to and from the text that MainSelection exchanges with QML. The lookup from
 * text walks all() and compares with rawValue(), so a new view has to be added to both.
 */
#include "meetingpage/window/SideView.h"

namespace velmo {

const QList<SideView>& SideViews::all() {
    static const QList<SideView> views{SideView::todos, SideView::decisions, SideView::questions};
    return views;
}

QString SideViews::rawValue(SideView view) {
    switch (view) {
    case SideView::todos: return QStringLiteral("todos");
    case SideView::decisions: return QStringLiteral("decisions");
    case SideView::questions: return QStringLiteral("questions");
    }
    return {};
}

std::optional<SideView> SideViews::fromRaw(const QString& raw) {
    for (SideView v : all())
        if (rawValue(v) == raw)
            return v;
    return std::nullopt;
}

}  // namespace velmo
