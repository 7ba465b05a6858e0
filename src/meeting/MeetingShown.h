#pragma once
// What the island shows under its pill: the answer card of one block (`id`), nothing, the
// mode chooser or the question history. Views read `kind` and `id`.
#include <QMetaType>
#include <QString>

namespace velmo {

struct MeetingShown {
    Q_GADGET
    Q_PROPERTY(QString kind READ kindName)
    Q_PROPERTY(QString id MEMBER id)

public:
    enum class Case { answer, nothing, chooser, history };
    Case which = Case::nothing;
    QString id;  // answer only

    static MeetingShown answerOf(QString id) { return {Case::answer, std::move(id)}; }
    static MeetingShown nothing() { return {}; }
    static MeetingShown chooser() { return {Case::chooser, {}}; }
    static MeetingShown history() { return {Case::history, {}}; }
    bool isAnswer() const { return which == Case::answer; }
    bool operator==(const MeetingShown&) const = default;

    // "answer", "nothing", "chooser" or "history".
    QString kindName() const;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::MeetingShown)
