#pragma once
// Which copy button of a page shows its confirmation: one tag for all of them ("page",
// "ledger", "missing"). Each copy sets its tag and, 1.5 s later on the continuous clock,
// clears it only if it still holds that tag; those resets are never cancelled, so a second
// copy of the same list does not extend the first one's time.
#include <QObject>
#include <QString>

#include "platform/Clock.h"

namespace velmo {

class CopyConfirm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)
public:
    static constexpr qint64 showMs = 1500;

    explicit CopyConfirm(Clock* clock, QObject* parent = nullptr);
    ~CopyConfirm() override;

    // "" while no button shows it.
    const QString& copied() const { return copied_; }
    // Puts `text` on the clipboard and shows the confirmation of `tag`.
    void copy(const QString& text, const QString& tag);

signals:
    void copiedChanged();

private:
    void set(const QString& tag);

    Clock* clock_;
    QString copied_;
    QList<Clock::TimerId> timers_;
};

}  // namespace velmo
