#pragma once
// The three collected views beside the meeting list: to-dos, decisions and the questions
// still to be answered in writing, in the order the sidebar lists them.
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

enum class SideView { todos, decisions, questions };

struct SideViews {
    static const QList<SideView>& all();
    static QString rawValue(SideView view);
    // Only "todos", "decisions" or "questions" exactly; anything else is no side view.
    static std::optional<SideView> fromRaw(const QString& raw);
};

}  // namespace velmo
