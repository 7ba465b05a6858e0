/*
 * Turns the popover's inputs and typed state into candidate rows and labels, and turns a pick into
 * a call on the page's editing. The setters and the page's speakersChanged end in recompute, which
 * rebuilds matches_ and the two row lists, while the scope, footer and dot getters work from the
 * page's meeting at each read. The arrow choice lives only in chosen_ and is checked against
 * matches_ when it is read. Code that reads the meeting passes ready() first, since the page may
 * be gone or have no meeting.
 */
#include "meetingpage/transcript/NamerModel.h"

#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/transcript/NamerLogic.h"

namespace velmo {

NamerModel::NamerModel(QObject* parent) : QObject(parent) {}

// The old page's link is cut before the swap, or its speaker changes would go on triggering
// recomputes here. A null page is accepted and empties the candidates.
void NamerModel::setPage(MeetingPageModel* page) {
    if (page_ == page)
        return;
    disconnect(link_);
    page_ = page;
    if (page_)
        link_ = connect(page_, &MeetingPageModel::speakersChanged, this, &NamerModel::recompute);
    emit inputsChanged();
    recompute();
}

void NamerModel::setTargetKey(const QString& key) {
    if (target_.key == key)
        return;
    target_.key = key;
    emit inputsChanged();
    recompute();
}

void NamerModel::setTargetLines(const QStringList& lines) {
    if (target_.lines == lines)
        return;
    target_.lines = lines;
    emit inputsChanged();
    recompute();
}

void NamerModel::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    chosen_.reset();  // typing drops the arrow choice
    recompute();
}

// Unlike a new query, a scope change keeps the arrow choice: the candidates don't depend on the
// scope, only the footer, the note and the picked lines do.
void NamerModel::setAll(bool all) {
    if (all_ == all)
        return;
    all_ = all;
    recompute();
}

// A destroyed page reads as null through the QPointer, so the getters fall back to empty values,
// false or 0.
bool NamerModel::ready() const { return page_ && page_->meeting() && !target_.key.isEmpty(); }

void NamerModel::recompute() {
    // Starts from nothing, so that losing the page, the meeting or the target empties the rows
    // too.
    matches_ = {};
    QVariantList others;
    QVariantList people;
    if (ready()) {
        const SavedMeeting& m = *page_->meeting();
        const QList<Person> known = page_->knownPeople();
        const auto& editing = page_->editing();
        // Merges are followed first, because near takes a resolved key.
        const QString key = NamerLogic::resolved(m, target_);
        const std::optional<QString> near = editing && editing->near ? editing->near(key) : std::nullopt;
        // Kept in a member because footer() reads it later, between recomputes.
        remember_ = page_->remembersPeople();
        matches_ = NamerLogic::matches(m, target_, known, near, remember_, query_);
        // A speaker whose name is still just its key gets the grey flag.
        for (const SavedMeeting::SpeakerName& o : matches_.others)
            others.append(QVariantMap{{"key", o.key},
                                       {"name", o.name},
                                       {"grey", o.name == o.key},
                                       {"mark", SavedMeeting::speakerMark(o.name, o.key)},
                                       {"color", m.speakerColor(o.key, known)}});
        for (const Person& p : matches_.people)
            people.append(QVariantMap{
                {"id", p.id},
                {"name", p.name},
                {"mark", personMark(p.name)},
                {"color", p.color},
                {"meetings", p.meetings},
                {"note", SavedMeeting::format(QStringLiteral("M월 d일"), p.last, page_->calendar()) + QStringLiteral(" 회의")}});
    }
    // Rows are rebuilt only when what they show changed.
    if (others != others_ || people != people_) {
        others_ = others;
        people_ = people;
        emit candidatesChanged();
    }
    // Sent even when the rows stay the same: the footer, the scope or the current candidate may
    // have changed without them.
    emit changed();
}

QString NamerModel::personMark(const QString& name) { return SavedMeeting::speakerMark(name, std::nullopt); }

// An empty string stands for no current candidate.
QString NamerModel::currentKey() const { return NamerLogic::current(matches_, chosen_).value_or(QString()); }

bool NamerModel::showsScope() const { return ready() && NamerLogic::showsScope(*page_->meeting(), target_); }

bool NamerModel::lineScope() const { return ready() && NamerLogic::lineScope(*page_->meeting(), target_, all_); }

QString NamerModel::allLabel() const { return ready() ? NamerLogic::allLabel(*page_->meeting(), target_) : QString(); }

QString NamerModel::footer() const {
    return ready() ? NamerLogic::footer(*page_->meeting(), target_, all_, remember_) : QString();
}

QString NamerModel::otherNote() const { return NamerLogic::otherNote(lineScope()); }

QString NamerModel::dotMark() const {
    if (!ready())
        return {};
    const SavedMeeting& m = *page_->meeting();
    const QString key = NamerLogic::resolved(m, target_);
    return SavedMeeting::speakerMark(m.displayName(key), key);
}

int NamerModel::dotColor() const {
    if (!ready())
        return 0;
    const SavedMeeting& m = *page_->meeting();
    return m.speakerColor(NamerLogic::resolved(m, target_), page_->knownPeople());
}

// Only changed is sent, as the rows don't depend on the choice. At either end the clamped choice
// comes back as it was, and the result is still true.
bool NamerModel::move(int step) {
    const std::optional<QString> next = NamerLogic::move(matches_, chosen_, step);
    if (!next)
        return false;
    chosen_ = next;
    emit changed();
    return true;
}

void NamerModel::submit() {
    if (const std::optional<NamerPick> choice = NamerLogic::submit(matches_, chosen_, query_))
        pick(*choice);
}

void NamerModel::pickSpeaker(const QString& key) { pick(NamerPick::speaker(key)); }

void NamerModel::pickPerson(const QString& id) { pick(NamerPick::person(id)); }

void NamerModel::pick(const NamerPick& choice) {
    if (!ready())
        return;
    const SavedMeeting& m = *page_->meeting();
    // A copy rather than a reference, so the callback can still be called if done takes the
    // popover or the page away.
    const auto editing = page_->editing();
    // The key and the lines are worked out before done, since they read the members and the
    // meeting behind m.
    const QString key = NamerLogic::resolved(m, target_);
    const QStringList lines = NamerLogic::pickLines(m, target_, all_);
    // The popover closes first: the change re-renders its owner (a chip may be replaced),
    // and the popover may be gone once `done` returns, so nothing of it is used after.
    emit done();
    if (editing && editing->apply)
        editing->apply(choice, key, lines);
}

// Needs a page but neither a target nor a meeting, so ready() is not asked.
void NamerModel::renamePerson(const QString& id, const QString& name) {
    if (page_)
        if (const auto& editing = page_->editing(); editing && editing->renamePerson)
            editing->renamePerson(id, name);
}

void NamerModel::forgetPerson(const QString& id) {
    if (page_)
        if (const auto& editing = page_->editing(); editing && editing->forgetPerson)
            editing->forgetPerson(id);
}

}  // namespace velmo
