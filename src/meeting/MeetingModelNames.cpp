// Naming speakers of the running meeting or of a saved one, and the model's side of the
// voice vault: the voices of a finished meeting kept and its named speakers remembered,
// a speaker of a saved meeting remembered at once, suggestions and forgetting.
#include <algorithm>
#include <atomic>
#include <memory>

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
    if (!(record_ && record_->id == id) && !library_->find(id))
        return;
    const bool live = isRunning() && record_ && record_->id == id;
    send(AnalyticsEvent::speakerNamed(pickKind(pick), !lines.isEmpty(), live));

    // A typed name owns lines rather than a voice: the lines it owns are named. They are
    // found in the whole record the change is made to, so that a meeting listed without
    // its lines has them read back where the change is made (the library's writer), never
    // here. Owning none, the name is given as any other.
    const bool byLines = lines.isEmpty() && key.startsWith(QLatin1Char('@'));

    auto liveStore = [this](const std::function<void(SavedMeeting&)>& change) {
        SavedMeeting copy = *record_;
        change(copy);
        setRecord(copy);
        checkpoint();
        pushNames();
        fetchVoices();
    };

    // The name the lines are given, from the record they are named in; none for a person
    // no longer in the vault.
    const Person* person = pick.kind == NamerPick::Kind::person ? findPerson(people, pick.value) : nullptr;
    if (pick.kind == NamerPick::Kind::person && !person && !lines.isEmpty())
        return;
    auto renameLines = [pick, personName = person ? std::optional<QString>(person->name) : std::nullopt](
                           SavedMeeting& m, const QStringList& targets) {
        std::optional<QString> name = personName;
        if (pick.kind == NamerPick::Kind::typed)
            name = pick.value;
        else if (pick.kind == NamerPick::Kind::speaker)
            name = m.displayName(pick.value);
        if (name)
            for (const QString& t : targets)
                m.renameLine(t, *name);
    };

    if (!lines.isEmpty()) {
        auto rename = [renameLines, lines](SavedMeeting& m) { renameLines(m, lines); };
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
    // Whether the last run of the change named lines (the one made to the whole record):
    // a name given to lines is no voice's to remember.
    auto namedLines = std::make_shared<std::atomic<bool>>(false);
    if (byLines) {
        change = [key, renameLines, given = change, namedLines](SavedMeeting& m) {
            // A record listed without its lines (shown at once, before the whole one is
            // read back) says nothing yet of whom they are: the whole one decides.
            if (m.linesOnDisk > 0)
                return;
            const QStringList targets = m.lines(key);
            namedLines->store(!targets.isEmpty());
            if (targets.isEmpty())
                given(m);
            else
                renameLines(m, targets);
        };
    }
    if (live) {
        liveStore(change);
        return;
    }
    // A name that did not reach the disk is not kept, nor remembered for the voice.
    QPointer<MeetingModel> self(this);
    library_->edit(id, change, [self, key, id, namedLines](bool kept) {
        if (self && kept && !namedLines->load())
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
