// Naming speakers of the running meeting or of a saved one, and the model's side of the
// voice vault: the voices of a finished meeting kept and its named speakers remembered,
// a speaker of a saved meeting remembered at once, suggestions and forgetting.
#include <algorithm>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/VoiceVault.h"
#include "meeting/MeetingModel.h"
#include "platform/Preferences.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

ANamePick pickKind(const NamerPick& pick) {
    switch (pick.kind) {
    case NamerPick::Kind::typed:
        return ANamePick::typed;
    case NamerPick::Kind::speaker:
        return ANamePick::merge;
    case NamerPick::Kind::person:
        break;
    }
    return ANamePick::person;
}

const Person* findPerson(const QList<Person>& people, const QString& id) {
    for (const Person& p : people)
        if (p.id == id)
            return &p;
    return nullptr;
}

}  // namespace

void MeetingModel::applyName(const NamerPick& pick, const QString& key, const QStringList& lines, const QString& id) {
    const QList<Person> people = vault_ ? vault_->people() : QList<Person>();
    std::optional<SavedMeeting> found;
    if (record_ && record_->id == id)
        found = *record_;
    else if (const SavedMeeting* m = library_->find(id))
        found = *m;
    if (!found)
        return;
    const bool live = isRunning() && record_ && record_->id == id;
    send(AnalyticsEvent::speakerNamed(pickKind(pick), !lines.isEmpty(), live));

    // A typed name owns lines rather than a voice: a meeting listed without its lines has
    // them read back (the change below reads the file all the same).
    const bool byLines = lines.isEmpty() && key.startsWith(QLatin1Char('@'));
    if (byLines && found->linesOnDisk > 0)
        found = library_->whole(id);
    if (!found)
        return;
    const QStringList targets = byLines ? found->lines(key) : lines;

    auto liveStore = [this](const std::function<void(SavedMeeting&)>& change) {
        SavedMeeting copy = *record_;
        change(copy);
        setRecord(copy);
        checkpoint();
        pushNames();
        fetchVoices();
    };

    if (!targets.isEmpty()) {
        QString name;
        switch (pick.kind) {
        case NamerPick::Kind::typed:
            name = pick.value;
            break;
        case NamerPick::Kind::speaker:
            name = found->displayName(pick.value);
            break;
        case NamerPick::Kind::person: {
            const Person* p = findPerson(people, pick.value);
            if (!p)
                return;
            name = p->name;
            break;
        }
        }
        auto rename = [targets, name](SavedMeeting& m) {
            for (const QString& t : targets)
                m.renameLine(t, name);
        };
        if (live)
            liveStore(rename);
        else
            library_->edit(id, rename);
        return;
    }

    std::function<void(SavedMeeting&)> change;
    switch (pick.kind) {
    case NamerPick::Kind::typed:
        change = [key, name = pick.value, people](SavedMeeting& m) { m.renameTyped(key, name, people); };
        break;
    case NamerPick::Kind::speaker:
        change = [key, other = pick.value](SavedMeeting& m) { m.merge(key, other); };
        break;
    case NamerPick::Kind::person:
        if (const Person* p = findPerson(people, pick.value))
            change = [key, name = p->name, pid = p->id](SavedMeeting& m) { m.rename(key, name, pid); };
        else
            change = [](SavedMeeting&) {};
        break;
    }
    if (live) {
        liveStore(change);
        return;
    }
    // A name that did not reach the disk is not kept, nor remembered for the voice.
    QPointer<MeetingModel> self(this);
    library_->edit(id, change, [self, key, id](bool kept) {
        if (self && kept)
            self->rememberNow(key, id);
    });
}

void MeetingModel::keepVoices(const QString& id, std::optional<std::pair<QString, EngineClient>> session) {
    if (!Preferences::flag(*defaults_, Preferences::rememberPeople) || !vault_)
        return;
    const QHash<QString, MeetingPrint> prints = prints_;
    const int epoch = epoch_;
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    MeetingLibrary* library = library_;
    VoiceVault* vault = vault_;
    spawnOnMain([self, clock, library, vault, id, session, prints, epoch]() -> QCoro::Task<void> {
        QHash<QString, MeetingPrint> map = prints;
        if (session) {
            const qint64 deadline = clock->elapsedMs() + 5'000;
            while (self && self->pendingHears_ > 0 && clock->elapsedMs() < deadline) {
                try {
                    auto sleeping = clock->sleep(100);
                    co_await std::move(sleeping);
                } catch (...) {
                }
            }
            if (!self)
                co_return;
            QStringList exclude;
            if (const SavedMeeting* m = library->find(id))
                exclude = m->ownLines(epoch);
            try {
                auto fetching = session->second.voices(session->first, exclude);
                const QList<EngineVoice> voices = co_await std::move(fetching);
                for (const EngineVoice& v : voices)
                    map.insert(v.voice, MeetingPrint{v.voice, v.channel, v.vector, v.seconds, v.person});
            } catch (...) {
                Log::info(QStringLiteral("voices at the end failed: ") + MeetingModel::cause(std::current_exception()));
            }
            if (!self)
                co_return;
        }
        const SavedMeeting* found = library->find(id);
        if (!found)
            co_return;
        vault->keep(sortedPrints(map), id);
        library->rememberNamed(id);
    });
}

QList<MeetingPrint> MeetingModel::sortedPrints(const QHash<QString, MeetingPrint>& prints) {
    QList<MeetingPrint> sorted = prints.values();
    std::sort(sorted.begin(), sorted.end(), [](const MeetingPrint& a, const MeetingPrint& b) { return a.key < b.key; });
    return sorted;
}

void MeetingModel::keepPrints(const QString& id) {
    if (!vault_ || prints_.isEmpty() || !Preferences::flag(*defaults_, Preferences::rememberPeople))
        return;
    vault_->keep(sortedPrints(prints_), id);
}

void MeetingModel::rememberNow(const QString& key, const QString& id) {
    if (!Preferences::flag(*defaults_, Preferences::rememberPeople) || !vault_)
        return;
    if (!vault_->hasPrints(id))
        return;
    const SavedMeeting* found = library_->find(id);
    if (!found)
        return;
    const SavedMeeting meeting = *found;
    const QString target = meeting.resolved(key);
    const QList<Person> people = vault_->people();
    SavedMeeting copy = meeting;
    if (copy.unlink(people).contains(target)) {
        library_->update(id, [people](SavedMeeting& m) { m.unlink(people); });
        return;
    }
    const VoiceEntry* entry = nullptr;
    if (meeting.voices)
        for (const VoiceEntry& v : *meeting.voices)
            if (v.key == target) {
                entry = &v;
                break;
            }
    if (!entry || !entry->name)
        return;
    const QString name = *entry->name;
    const std::optional<QString> linked = entry->person;
    const std::optional<QString> person = vault_->remember(target, name, linked, meeting);
    if (person && linked != person) {
        const QString pid = *person;
        library_->update(id, [target, name, pid](SavedMeeting& m) { m.rename(target, name, pid); });
    }
}

std::optional<QString> MeetingModel::near(const QString& key, const QString& id) const {
    if (!isRunning() || !record_ || record_->id != id)
        return std::nullopt;
    const QString target = record_->resolved(key);
    if (auto it = nearPeople_.constFind(target); it != nearPeople_.cend())
        return it.value();
    QStringList keys = nearPeople_.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& k : keys)
        if (record_->resolved(k) == target)
            return nearPeople_.value(k);
    return std::nullopt;
}

void MeetingModel::forget(const QString& person) {
    if (!vault_)
        return;
    vault_->forgetPerson(person);
    if (!isRunning() || !record_)
        return;
    SavedMeeting copy = *record_;
    if (copy.unlink(vault_->people()).isEmpty())
        return;
    setRecord(copy);
    checkpoint();
}

}  // namespace velmo
