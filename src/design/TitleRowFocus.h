#pragma once
// Brings one element of a titled page's scroll area to the top on request. The page's
// elements register under an id; writing an id into `focusId` starts a run that waits
// 0.12 s on the clock, scrolls the element to the top (as far as the content allows; an
// unknown id scrolls nowhere) and clears `focusId`, so the same id can be asked again. A
// new request ends the waiting run at once: it scrolls to its own element and clears the
// request, which also ends the newer run's wait, so two quick requests end on the second.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "platform/Clock.h"

namespace velmo {

class TitleRowFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString focusId READ focusId WRITE setFocusId NOTIFY focusIdChanged)
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
public:
    static constexpr qint64 waitMs = 120;

    // The content position that puts an element at `top` (in content coordinates) at the
    // top of a view `viewHeight` tall over content `contentHeight` tall.
    static double contentYFor(double top, double contentHeight, double viewHeight);

    explicit TitleRowFocus(QObject* parent = nullptr);
    ~TitleRowFocus() override;

    // The process's clock unless a test hands in its own.
    void setClock(Clock* clock);

    QString focusId() const { return focusId_; }
    void setFocusId(const QString& id);
    QQuickItem* flickable() const { return flickable_; }
    void setFlickable(QQuickItem* flickable);

    // Makes `item` the element of `id` (replacing an earlier one).
    Q_INVOKABLE void setTarget(const QString& id, QQuickItem* item);

signals:
    void focusIdChanged();
    void flickableChanged();
    // After each scroll, with the id it was for.
    void scrolled(const QString& id);

private:
    struct Run {
        QString id;
        Clock::TimerId timer = 0;
    };
    void finish(const Run& run);
    void scrollTo(const QString& id);

    Clock* clock_;
    QString focusId_;
    QPointer<QQuickItem> flickable_;
    QHash<QString, QPointer<QQuickItem>> targets_;
    std::optional<Run> waiting_;
};

}  // namespace velmo
