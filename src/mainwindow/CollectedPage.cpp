#include "mainwindow/CollectedPage.h"

#include "analytics/Analytics.h"
#include "mainwindow/CollectedText.h"
#include "meetingpage/window/Collected.h"
#include "meetingpage/window/MainCalendar.h"
#include "meetingpage/window/QuestionAsker.h"
#include "meetingpage/window/TodoLine.h"
#include "platform/Clipboard.h"

namespace velmo {

namespace {
// The library is held by a QPointer, so once it is destroyed the page reads as empty instead of
// failing.
QList<SavedMeeting> listOf(const MeetingLibrary* library) {
    return library ? library->meetings() : QList<SavedMeeting>{};
}
}  // namespace

CollectedPage::CollectedPage(SideView view, MeetingLibrary* library, MainSelection* selection, Clock* clock,
                             QObject* parent)
    : QObject(parent), view_(view), library_(library), selection_(selection), clock_(clock ? clock : Clock::system()) {
    if (library)
        connect(library, &MeetingLibrary::meetingsChanged, this, &CollectedPage::changed);
}

CollectedPage::~CollectedPage() {
    // The pending callback captures this page, so it must not fire after the page is gone.
    if (reset_)
        clock_->cancel(*reset_);
}

void CollectedPage::setPeople(const QList<Person>& people) {
    people_ = people;
    emit changed();
}

QString CollectedPage::title() const { return CollectedText::title(view_); }
QString CollectedPage::description() const { return CollectedText::description(view_); }

void CollectedPage::setShowDone(bool on) {
    if (showDone_ == on)
        return;
    showDone_ = on;
    emit changed();
}

// Both counts ignore the shown tab, so each tab can give its number whichever one is open.
int CollectedPage::openCount() const { return CollectedText::tabs(listOf(library_)).open; }
int CollectedPage::doneCount() const { return CollectedText::tabs(listOf(library_)).done; }

QString CollectedPage::emptyText() const {
    return CollectedText::empty(view_, listOf(library_), showDone_).value_or(QString());
}

bool CollectedPage::canCopy() const {
    return view_ == SideView::questions && !Collected::questions(listOf(library_)).isEmpty();
}

QVariantList CollectedPage::groups() const {
    const QList<SavedMeeting> meetings = listOf(library_);
    const Calendar calendar = MainCalendar::shared();
    QVariantList out;
    auto group = [&](const SavedMeeting& m, const QVariantList& lines) {
        out.append(QVariantMap{{"id", m.id}, {"header", CollectedText::from(m, calendar)}, {"lines", lines}});
    };
    if (view_ == SideView::questions) {
        for (const Collected::Questions& g : Collected::questions(meetings)) {
            QVariantList lines;
            for (const SavedQuestion& q : g.questions) {
                // The index is the list's size before this line is added, so questions count from
                // 0 within each meeting.
                lines.append(QVariantMap{{"index", int(lines.size())},
                                         {"id", q.id},
                                         {"text", q.question},
                                         {"asker", QuestionAsker::line(g.meeting, q, people_, calendar).values()}});
            }
            group(g.meeting, lines);
        }
        return out;
    }
    // The chosen tab matters for to-dos alone; decisions are listed whatever it says.
    const QList<Collected::Entries> entries =
        view_ == SideView::todos ? Collected::todos(meetings, showDone_) : Collected::decisions(meetings);
    for (const Collected::Entries& g : entries) {
        QVariantList lines;
        // The index handed to the view is the position in the meeting's ledger, not the row on the
        // page: entries 2 and 5 show as rows one and two but keep 2 and 5, which is what a tick
        // has to name.
        for (int i : g.indices) {
            const LedgerEntry& e = g.meeting.ledger[i];
            lines.append(QVariantMap{{"index", i}, {"text", e.text}, {"done", e.done}, {"meta", TodoLine::meta(g.meeting, e)}});
        }
        group(g.meeting, lines);
    }
    return out;
}

void CollectedPage::copyQuestions() {
    Clipboard::current().setText(CollectedText::questionsCopy(Collected::questions(listOf(library_))));
    setCopied(true);
    Analytics::send(AnalyticsEvent::notesExported(AExport::copy, AExportPart::questions));
}

void CollectedPage::setCopied(bool on) {
    // This also keeps at most one reset pending, so reset_ never loses the id of a running timer.
    if (copied_ == on)
        return;
    copied_ = on;
    emit copiedChanged();
    // The reset is started only when the confirmation turns on, so copying again while it
    // shows does not extend it.
    if (on)
        reset_ = clock_->callAfterContinuous(copiedMs, [this] {
            // The timer has fired, so its id is dropped first; otherwise the destructor would
            // cancel a finished timer.
            reset_.reset();
            setCopied(false);
        });
}

void CollectedPage::openMeeting(const QString& id) {
    // An unknown id sends no event, yet it is still passed to the selection below.
    if (const SavedMeeting* m = library_ ? library_->find(id) : nullptr)
        Analytics::send(AnalyticsEvent::meetingNotesOpened(ANotesFrom::collected, !m->ledger.isEmpty()));
    if (selection_)
        selection_->setId(id);
}

void CollectedPage::tick(const QString& meetingId, int index, const QString& text, bool shownDone) {
    const SavedMeeting* m = library_ ? library_->find(meetingId) : nullptr;
    if (!m || index < 0)
        return;
    // Built from what the view passes, not from the ledger, so it describes the row as it was
    // shown even if the meeting has changed since.
    LedgerEntry shown;
    shown.kind = QStringLiteral("commitment");
    shown.text = text;
    shown.done = shownDone;
    TodoLine::tick(*library_, meetingId, index, shown);
}

}  // namespace velmo
