#pragma once
// The page the main window shows for a side view: the to-dos (open or finished), the
// decisions or the open questions of the finished meetings, grouped by meeting, read from
// the library on every change. Ticking a to-do writes the meeting through the library;
// a group's header opens that meeting. The questions page copies its questions as a list
// and confirms it for 1.6 s; a copy while the confirmation shows does not extend it.
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "archive/store/MeetingLibrary.h"
#include "archive/records/Person.h"
#include "meetingpage/window/MainSelection.h"
#include "meetingpage/window/SideView.h"
#include "platform/Clock.h"

namespace velmo {

class CollectedPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString view READ viewValue CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(bool showDone READ showDone WRITE setShowDone NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(int openCount READ openCount NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
public:
    static constexpr qint64 copiedMs = 1600;

    CollectedPage(SideView view, MeetingLibrary* library, MainSelection* selection, Clock* clock = nullptr,
                  QObject* parent = nullptr);
    ~CollectedPage() override;

    // The remembered people, for the colours of the question askers.
    void setPeople(const QList<Person>& people);

    SideView view() const { return view_; }
    QString viewValue() const { return SideViews::rawValue(view_); }
    QString title() const;
    QString description() const;
    bool showDone() const { return showDone_; }
    void setShowDone(bool on);
    bool copied() const { return copied_; }
    int openCount() const;
    int doneCount() const;
    QString emptyText() const;
    bool canCopy() const;
    // One entry per meeting: {id, header, lines: [{index, text, done, meta} or {index, id, text, asker}]},
    // an asker as QuestionAsker.qml draws it: {speaker, name, key, color, time}.
    QVariantList groups() const;

    // The questions as "- question" lines onto the clipboard, then the confirmation.
    Q_INVOKABLE void copyQuestions();
    // Opens a meeting's page (which leaves this one).
    Q_INVOKABLE void openMeeting(const QString& id);
    // Ticks the to-do shown at `index` with `text` in that meeting.
    Q_INVOKABLE void tick(const QString& meetingId, int index, const QString& text, bool shownDone);

signals:
    void changed();
    void copiedChanged();

private:
    void setCopied(bool on);

    SideView view_;
    QPointer<MeetingLibrary> library_;
    QPointer<MainSelection> selection_;
    Clock* clock_;
    QList<Person> people_;
    bool showDone_ = false;
    bool copied_ = false;
    std::optional<Clock::TimerId> reset_;
};

}  // namespace velmo
