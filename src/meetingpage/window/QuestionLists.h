#pragma once
// The three ways a meeting's questions are listed, each in stored order: answered
// (`found`), kept until a source is connected (`kept`) and left for a written answer
// (`missing`). A question kept for a source and not marked unanswered is in two lists.
#include <QList>
#include <algorithm>

#include "archive/records/SavedQuestion.h"

namespace velmo {

struct QuestionLists {
    static bool isFound(const SavedQuestion& q) { return !q.unanswered; }
    static bool isKept(const SavedQuestion& q) { return q.noSource.value_or(false); }
    static bool isMissing(const SavedQuestion& q) { return q.unanswered && !q.noSource.value_or(false); }

    static QList<SavedQuestion> found(const QList<SavedQuestion>& questions) { return only(questions, isFound); }
    static QList<SavedQuestion> kept(const QList<SavedQuestion>& questions) { return only(questions, isKept); }
    static QList<SavedQuestion> missing(const QList<SavedQuestion>& questions) { return only(questions, isMissing); }
    // How many of `questions` a list would hold, counted where they are: the sidebar counts
    // every meeting's on each rebuild, and a long meeting holds thousands.
    static qsizetype count(const QList<SavedQuestion>& questions, bool (*keep)(const SavedQuestion&)) {
        return std::count_if(questions.cbegin(), questions.cend(), keep);
    }

private:
    static QList<SavedQuestion> only(const QList<SavedQuestion>& questions, bool (*keep)(const SavedQuestion&)) {
        QList<SavedQuestion> out;
        for (const SavedQuestion& q : questions)
            if (keep(q))
                out.append(q);
        return out;
    }
};

}  // namespace velmo
