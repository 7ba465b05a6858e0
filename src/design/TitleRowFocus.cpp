/*
 * Scrolls a registered element to the top of a flickable after a short wait, with at most one run
 * waiting at a time. Setting the id starts the run; finish() scrolls and then clears the id
 * through the same setter.
 */
#include "design/TitleRowFocus.h"

#include <QQmlProperty>
#include <algorithm>

namespace velmo {

double TitleRowFocus::contentYFor(double top, double contentHeight, double viewHeight) {
    // The inner max keeps the upper bound from falling below 0 when the content is shorter than
    // the view. Top 500 in content 800 with a view of 400 stops at 400.
    return std::clamp(top, 0.0, std::max(0.0, contentHeight - viewHeight));
}

TitleRowFocus::TitleRowFocus(QObject* parent) : QObject(parent), clock_(Clock::system()) {}

TitleRowFocus::~TitleRowFocus() {
    // Leaving the screen ends the run without scrolling a page that is going away.
    if (waiting_)
        clock_->cancel(waiting_->timer);
}

void TitleRowFocus::setClock(Clock* clock) { clock_ = clock ? clock : Clock::system(); }

void TitleRowFocus::setFlickable(QQuickItem* flickable) {
    if (flickable_ == flickable)
        return;
    flickable_ = flickable;
    emit flickableChanged();
}

void TitleRowFocus::setTarget(const QString& id, QQuickItem* item) { targets_.insert(id, item); }

void TitleRowFocus::setFocusId(const QString& id) {
    if (focusId_ == id)
        return;
    focusId_ = id;
    emit focusIdChanged();
    // The change starts a new run and cuts the waiting one short.
    std::optional<Run> cut = std::exchange(waiting_, std::nullopt);
    if (!id.isEmpty()) {
        Run run{id, 0};
        run.timer = clock_->callAfter(waitMs, [this, id] {
            if (waiting_ && waiting_->id == id) {
                const Run due = *waiting_;
                // Cleared first, since finish() calls setFocusId(), which would otherwise take
                // this run as cut short and finish it again.
                waiting_.reset();
                finish(due);
            }
        });
        waiting_ = run;
    }
    // The new run must already be in waiting_ here: with a waiting and b requested, finishing a
    // clears the id, which cuts b short and scrolls to it last.
    if (cut) {
        clock_->cancel(cut->timer);
        finish(*cut);
    }
}

void TitleRowFocus::finish(const Run& run) {
    scrollTo(run.id);
    setFocusId(QString());
}

void TitleRowFocus::scrollTo(const QString& id) {
    QQuickItem* item = targets_.value(id);
    if (flickable_ && item) {
        QQuickItem* content = QQmlProperty::read(flickable_, QStringLiteral("contentItem")).value<QQuickItem*>();
        if (content) {
            const double top = item->mapToItem(content, QPointF(0, 0)).y();
            const double contentHeight = QQmlProperty::read(flickable_, QStringLiteral("contentHeight")).toDouble();
            QQmlProperty::write(flickable_, QStringLiteral("contentY"),
                                contentYFor(top, contentHeight, flickable_->height()));
        }
    }
    emit scrolled(id);
}

}  // namespace velmo
