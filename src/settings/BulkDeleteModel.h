#pragma once
// The two bulk deletions of the privacy pane, each its own confirming page: every saved
// meeting ("meetings") or every remembered person's voice prints ("people"). The page
// names how much goes, refuses while a meeting runs, and on success sends its event and,
// for meetings, clears the main window's selected meeting.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qqmlintegration.h>

#include "meetingpage/window/MainSelection.h"
#include "settings/SettingsContext.h"

namespace velmo {


class BulkDeleteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::SettingsContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The main window's MainSelection (a plain object here, so the property needs no type
    // of the meeting page's module).
    Q_PROPERTY(QObject* selection READ selectionObject WRITE setSelectionObject NOTIFY selectionChanged)
    // "meetings" or "people".
    Q_PROPERTY(QString what READ what WRITE setWhat NOTIFY whatChanged)
    Q_PROPERTY(QString title READ title NOTIFY whatChanged)
    Q_PROPERTY(QString desc READ desc NOTIFY countChanged)
    Q_PROPERTY(bool deleteEnabled READ deleteEnabled NOTIFY runningChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY whatChanged)
public:
    explicit BulkDeleteModel(QObject* parent = nullptr);

    SettingsContext* context() const { return context_; }
    void setContext(SettingsContext* context);
    MainSelection* selection() const { return selection_; }
    void setSelection(MainSelection* selection);
    QObject* selectionObject() const { return selection_; }
    void setSelectionObject(QObject* selection) { setSelection(qobject_cast<MainSelection*>(selection)); }
    QString what() const { return people() ? QStringLiteral("people") : QStringLiteral("meetings"); }
    void setWhat(const QString& what);

    QString title() const { return titleFor(people()); }
    QString desc() const { return descFor(people(), count()); }
    bool deleteEnabled() const;
    bool failed() const { return failed_; }
    QString failureText() const { return failureTextFor(people()); }
    int count() const;

    // Deletes everything; true when all of it went (the page then goes back).
    Q_INVOKABLE bool removeAll();

    static QString titleFor(bool people);
    static QString descFor(bool people, int count);
    static QString failureTextFor(bool people);

signals:
    void contextChanged();
    void selectionChanged();
    void whatChanged();
    void countChanged();
    void runningChanged();
    void failedChanged();

private:
    bool people() const { return people_; }

    QPointer<SettingsContext> context_;
    QPointer<MainSelection> selection_;
    QList<QMetaObject::Connection> watch_;
    bool people_ = false;
    bool failed_ = false;
};

}  // namespace velmo
