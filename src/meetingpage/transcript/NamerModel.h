#pragma once
// The naming popover's state and what it shows, for the view: the typed query, the scope
// choice and the arrow choice, with the candidates, the footer and the scope bar worked
// out by NamerLogic from the page's meeting and remembered people. Picks, renames and
// forgetting go through the page's SpeakerEditing; a pick then announces `done`.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "archive/presentation/NamerMatches.h"
#include "archive/records/NamerPick.h"
#include "archive/records/NamerTarget.h"

namespace velmo {

class MeetingPageModel;

class NamerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(velmo::MeetingPageModel* page READ page WRITE setPage NOTIFY inputsChanged)
    Q_PROPERTY(QString targetKey READ targetKey WRITE setTargetKey NOTIFY inputsChanged)
    Q_PROPERTY(QStringList targetLines READ targetLines WRITE setTargetLines NOTIFY inputsChanged)
    // State.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool all READ all WRITE setAll NOTIFY changed)
    // What shows.
    Q_PROPERTY(QString current READ currentKey NOTIFY changed)
    Q_PROPERTY(QVariantList others READ others NOTIFY candidatesChanged)
    Q_PROPERTY(QVariantList people READ people NOTIFY candidatesChanged)
    Q_PROPERTY(bool showsScope READ showsScope NOTIFY changed)
    Q_PROPERTY(bool lineScope READ lineScope NOTIFY changed)
    Q_PROPERTY(QString allLabel READ allLabel NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QString otherNote READ otherNote NOTIFY changed)
    Q_PROPERTY(QString dotMark READ dotMark NOTIFY changed)
    Q_PROPERTY(int dotColor READ dotColor NOTIFY changed)
public:
    explicit NamerModel(QObject* parent = nullptr);

    MeetingPageModel* page() const { return page_; }
    void setPage(MeetingPageModel* page);
    const QString& targetKey() const { return target_.key; }
    void setTargetKey(const QString& key);
    const QStringList& targetLines() const { return target_.lines; }
    void setTargetLines(const QStringList& lines);

    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    bool all() const { return all_; }
    void setAll(bool all);

    QString currentKey() const;
    const QVariantList& others() const { return others_; }
    const QVariantList& people() const { return people_; }
    bool showsScope() const;
    bool lineScope() const;
    QString allLabel() const;
    QString footer() const;
    QString otherNote() const;
    QString dotMark() const;
    int dotColor() const;
    const NamerMatches& matches() const { return matches_; }

    // An arrow key; false when there is nothing to move over (the field keeps the key).
    Q_INVOKABLE bool move(int step);
    // Return in the name field.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void pickSpeaker(const QString& key);
    Q_INVOKABLE void pickPerson(const QString& id);
    Q_INVOKABLE void renamePerson(const QString& id, const QString& name);
    Q_INVOKABLE void forgetPerson(const QString& id);
    // The dot's mark of a remembered person called `name`.
    Q_INVOKABLE static QString personMark(const QString& name);

signals:
    void inputsChanged();
    void changed();
    void candidatesChanged();
    // A pick was applied: the popover closes.
    void done();

private:
    void recompute();
    // Applies the pick to the whole speaker or, under the line scope, to the lines; then done.
    void pick(const NamerPick& choice);
    bool ready() const;

    QPointer<MeetingPageModel> page_;
    NamerTarget target_;
    QString query_;
    bool all_ = true;
    std::optional<QString> chosen_;
    bool remember_ = true;
    NamerMatches matches_;
    QVariantList others_;
    QVariantList people_;
    QMetaObject::Connection link_;
};

}  // namespace velmo
