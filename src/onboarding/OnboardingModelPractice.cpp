// The practice steps behind the guide: the AI key check, the example questions, a question
// on the island, and the practice meeting that hears a rendered line through a file source
// while the user hears it too.
#include <QPointer>

#include "analytics/Analytics.h"
#include "audio/capture/FileSource.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/AIKeyCheck.h"
#include "engine/link/EngineProcess.h"
#include "onboarding/OnboardingModel.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

namespace velmo {

namespace {
constexpr int kEngineChecks = 600;
constexpr qint64 kCheckMs = 1000;
}  // namespace

bool OnboardingModel::sampleReady() const { return keeper_ && PracticeRules::sampleReady(keeper_->info()); }

void OnboardingModel::setExamples(std::optional<QStringList> examples) {
    if (examples_ == examples)
        return;
    examples_ = std::move(examples);
    emit examplesChanged();
}

void OnboardingModel::setChecking(bool checking) {
    if (checking_ == checking)
        return;
    checking_ = checking;
    emit checkingChanged();
}

void OnboardingModel::setAIKeyMissing(std::optional<bool> missing) {
    if (aiKeyMissing_ == missing)
        return;
    aiKeyMissing_ = missing;
    emit aiKeyMissingChanged();
}

void OnboardingModel::setSpeaking(bool speaking) {
    if (speaking_ == speaking)
        return;
    speaking_ = speaking;
    emit speakingChanged();
}

void OnboardingModel::beginPractice() {
    practiceSince_ = clock()->now();
    // Each practice step begins afresh, but the stay on them began with the first.
    if (!practiceVisit_)
        practiceVisit_ = practiceSince_;
    emit latestChanged();
    QPointer<OnboardingModel> self(this);
    spawnOnMain([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->checkAIKey();
        co_await std::move(task);
    });
    spawnOnMain([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->findExamples();
        co_await std::move(task);
    });
}

QCoro::Task<void> OnboardingModel::checkAIKey() {
    // A key stored in a terminal meanwhile is asked about; its verdict comes as a change.
    watchKeyCheck();
    if (AIKeyCheck* check = AIKeyCheck::shared())
        check->refreshSoon();
    MeetingModel* m = meeting();
    std::optional<EngineClient> client = m ? m->engineClient() : std::nullopt;
    if (!client && keeper_ && keeper_->engine())
        client = keeper_->engine()->client();
    if (!client)
        co_return;
    QPointer<OnboardingModel> self(this);
    const quint64 check = ++keyChecks_;
    EngineConfig config;
    try {
        auto asking = client->config();
        config = co_await std::move(asking);
    } catch (...) {
        co_return;  // any failure leaves what was known
    }
    if (!self || self->keyChecks_ != check)
        co_return;
    QString state = QStringLiteral("ok");
    QString path;
    for (const EngineConfig::Key& key : config.keys) {
        if (key.name == QLatin1String("openrouter")) {
            state = key.state;
            path = key.path;
            break;
        }
    }
    self->aiKeyEngine_ = std::pair(state, path);
    self->applyAIKeyState();
}

void OnboardingModel::applyAIKeyState() {
    if (!aiKeyEngine_)
        return;
    QString state = AIKeyCheck::keyState(aiKeyEngine_->first, aiKeyEngine_->second, AIKeyCheck::sharedVerdict());
    // A key the engine calls missing while the keyring has not answered our own read is
    // unknown, not missing: the guide says what it waits on, never to store a key.
    if (state == QLatin1String("missing") && AIKeyCheck::sharedKeyringSilent())
        state = QStringLiteral("keyring");
    // The practice has nothing to show without a key, nor while its address refuses it.
    setAIKeyMissing((aiKeyEngine_->first == QLatin1String("missing") && state != QLatin1String("keyring")) ||
                    state == QLatin1String("address"));
    if (aiKeyState_ == state)
        return;
    const OnboardingFacts before = facts();
    aiKeyState_ = state;
    emit aiKeyStateChanged();
    if (facts() != before)
        emit factsChanged();
}

void OnboardingModel::recheckAIKey() {
    QPointer<OnboardingModel> self(this);
    spawnNow([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->checkAIKey();
        co_await std::move(task);
    });
}

QCoro::Task<void> OnboardingModel::findExamples() {
    const bool fromSample = practiceFromSample();
    // Found from elsewhere than they should now come from: found again.
    if (examplesFromSample_ && *examplesFromSample_ != fromSample && examples_)
        setExamples(std::nullopt);
    if (examplesFromSample_ != std::optional<bool>(fromSample)) {
        examplesFromSample_ = fromSample;
        emit examplesChanged();
    }
    if (fromSample) {
        setExamples(PracticeRules::sampleExamples(*keeper_->info()->sample));
        co_return;
    }
    if (examples_ || checking_ || !meeting())
        co_return;
    setChecking(true);

    QPointer<OnboardingModel> self(this);
    Clock* clock = this->clock();
    // The engine must be up and no sync step running; about ten minutes at most.
    for (int check = 0; check < kEngineChecks; ++check) {
        if (!self)
            co_return;
        MeetingModel* m = self->meeting();
        const bool busy = !m || !m->engineClient() || (self->keeper_ && self->keeper_->step().has_value());
        if (!busy)
            break;
        try {
            auto sleeping = clock->sleep(kCheckMs);
            co_await std::move(sleeping);
        } catch (...) {
            // A failed or cancelled sleep counts as a check.
        }
    }
    if (!self)
        co_return;
    MeetingModel* m = self->meeting();
    const std::optional<EngineClient> client = m ? m->engineClient() : std::nullopt;
    if (!client) {
        self->setChecking(false);
        co_return;
    }

    // All six at once; each reply joins the list as it arrives.
    auto arrived = std::make_shared<QList<PracticeRules::Reply>>();
    std::vector<QCoro::Task<void>> asks;
    for (const QString& question : PracticeRules::candidates()) {
        asks.push_back([](EngineClient c, QString q, std::shared_ptr<QList<PracticeRules::Reply>> out) -> QCoro::Task<void> {
            try {
                auto asking = c.ask(q, {}, false);
                const AskResponse reply = co_await std::move(asking);
                out->append({q, reply.shown && !reply.cards.isEmpty(), reply.bestP.value_or(0)});
            } catch (...) {
                // A question that fails gives nothing.
            }
        }(*client, question, arrived));
    }
    for (QCoro::Task<void>& ask : asks)
        co_await std::move(ask);
    if (!self)
        co_return;
    // The practice turned to the sample meanwhile: these answers are of no source it shows.
    if (self->examplesFromSample_ != std::optional<bool>(false)) {
        self->setChecking(false);
        co_return;
    }
    int certain = 0;
    for (const PracticeRules::Reply& r : *arrived)
        certain += r.certain ? 1 : 0;
    self->setExamples(PracticeRules::choose(*arrived));
    Log::info(QStringLiteral("onboarding examples: %1 certain of %2").arg(certain).arg(arrived->size()));
    self->setChecking(false);
}

void OnboardingModel::askOnIsland(const QString& question) {
    MeetingModel* m = meeting();
    if (!m)
        return;
    m->beginAsking();
    m->setQuery(question);
    if (!practiceFromSample()) {
        m->ask(true);  // as if typed into the island, but a practice question
        return;
    }
    m->keepGoing(AKeptBy::ask);
    Analytics::send(AnalyticsEvent::askSubmitted(m->isRunning(), true));
    m->lookUp(question, MeetingBlock::Origin::typed(), true);
}

std::optional<PracticeRules::Line> OnboardingModel::meetingLine() const {
    const bool fromSample = practiceFromSample();
    const std::optional<IndexState>* info = keeper_ ? &keeper_->info() : nullptr;
    std::optional<IndexState::SampleInfo> sample;
    if (info && *info)
        sample = (*info)->sample;
    return PracticeRules::meetingLine(fromSample, sample, examples_);
}

void OnboardingModel::prepareMeeting() {
    MeetingModel* m = meeting();
    const std::optional<PracticeRules::Line> line = meetingLine();
    if (!m || !line || aiKeyMissing_.value_or(false))
        return;
    const bool sample = practiceFromSample();
    if (rehearsal_ && rehearsal_->line == line->spoken && rehearsal_->sample == sample)
        return;  // ready or on its way
    // A previous rehearsal is replaced, not cancelled.
    rehearsal_ = Rehearsal{line->spoken, sample, SharedResult(voice_->render(line->spoken)),
                           SharedResult(m->rehearse(line->search, sample))};
}

QCoro::Task<void> OnboardingModel::playMeeting() {
    MeetingModel* m = meeting();
    if (!m || m->isRunning() || speaking_)
        co_return;
    prepareMeeting();
    if (!rehearsal_)
        co_return;
    const Rehearsal r = *rehearsal_;
    QPointer<OnboardingModel> self(this);
    setSpeaking(true);
    auto rendering = r.voice.get();
    const std::optional<PracticeVoice::Rendered> rendered = co_await std::move(rendering);
    if (!self)
        co_return;
    if (!rendered) {
        self->setSpeaking(false);
        co_return;
    }
    // An answer the engine could not prepare: the next play prepares afresh.
    spawnNow([self, r]() -> QCoro::Task<void> {
        auto answering = r.result.get();
        const std::optional<MeetingModel::Rehearsed> result = co_await std::move(answering);
        if (self && !result && self->rehearsal_ && self->rehearsal_->line == r.line)
            self->rehearsal_.reset();
    });
    m = self->meeting();
    // A meeting that started while the line was rendered is a real one: no practice
    // question goes into it.
    if (!m || m->isRunning()) {
        self->setSpeaking(false);
        co_return;
    }
    auto source = std::make_shared<FileSource>(rendered->feed, std::nullopt, self->clock());
    m->start(MeetingMode::inPerson, source, true, r.sample, ATrigger::menu);
    m->setRehearsal(MeetingModel::Rehearsal{
        r.line, r.sample, std::make_shared<QCoro::Task<std::optional<MeetingModel::Rehearsed>>>(r.result.get())});
    self->voice_->play(rendered->play);
    self->setSpeaking(false);
}

void OnboardingModel::play() {
    QPointer<OnboardingModel> self(this);
    spawnNow([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->playMeeting();
        co_await std::move(task);
    });
}

OnboardingModel::Practice OnboardingModel::latest(OnboardingStep step) const {
    MeetingModel* m = meeting();
    if (!m)
        return Practice::waiting;
    return PracticeRules::latest(m->blocks(), practiceSince_, step);
}

void OnboardingModel::markPracticed(OnboardingStep step, Practice outcome) {
    setPracticed(step, outcome);
    // Either practice step done counts for both.
    change([](OnboardingProgress& p) {
        p.skipped.erase(OnboardingStep::ask);
        p.skipped.erase(OnboardingStep::meeting);
    });
}

void OnboardingModel::markPracticed(const QString& step, const QString& outcome) {
    const auto s = OnboardingSteps::fromName(step);
    if (!s)
        return;
    for (Practice p : {Practice::waiting, Practice::finding, Practice::answered, Practice::near, Practice::missed}) {
        if (practiceName(p) == outcome) {
            markPracticed(*s, p);
            return;
        }
    }
}

void OnboardingModel::leavePractice() {
    change([](OnboardingProgress& p) {
        p.skipped.erase(OnboardingStep::ask);
        p.skipped.erase(OnboardingStep::meeting);
    });
    forward(false);
}

void OnboardingModel::followStep() {
    const auto practice = [](OnboardingStep s) { return s == OnboardingStep::ask || s == OnboardingStep::meeting; };
    const OnboardingStep now = current();
    const bool left = practice(shownStep_) && !practice(now);
    const bool came = !practice(shownStep_) && practice(now);
    shownStep_ = now;
    // The stay begins as the step changes, not when its page gets round to beginPractice:
    // a question asked before the page has loaded is the practice's too.
    if (came && !practiceVisit_) {
        practiceVisit_ = clock()->now();
        Log::info(QStringLiteral("onboarding: a practice step shown"));
    }
    if (!left)
        return;
    putAwayPractice();
    practiceVisit_.reset();
}

// Where the examples come from changed while a practice step shows (a source's first sync
// ended, the sample became ready): they are found again at once, so that the examples, the
// step's note and what the practice sends are all of one source, not of the one the step
// happened to open on.
void OnboardingModel::followExamplesSource() {
    if (!practiceVisit_ || !examplesFromSample_ || *examplesFromSample_ == practiceFromSample())
        return;
    Log::info(practiceFromSample() ? QStringLiteral("onboarding examples: from the practice material now")
                                   : QStringLiteral("onboarding examples: from the connected sources now"));
    QPointer<OnboardingModel> self(this);
    spawnOnMain([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->findExamples();
        co_await std::move(task);
    });
}

void OnboardingModel::guideClosed() {
    const OnboardingStep now = current();
    if (now == OnboardingStep::ask || now == OnboardingStep::meeting)
        putAwayPractice();
}

void OnboardingModel::putAwayPractice() {
    // The answer of a question of the user's own stays.
    MeetingModel* m = meeting();
    const std::optional<MeetingBlock> shown = m ? m->current() : std::nullopt;
    // Asked on either practice step of this stay: the one shown now began later.
    if (!shown || !PracticeRules::fromPractice(*shown, practiceVisit_ ? practiceVisit_ : practiceSince_))
        return;
    m->close();
    Log::info(QStringLiteral("onboarding: the practice's answer put away as the practice was left"));
}

QString OnboardingModel::practiceName(Practice outcome) {
    switch (outcome) {
    case Practice::finding: return QStringLiteral("finding");
    case Practice::answered: return QStringLiteral("answered");
    case Practice::near: return QStringLiteral("near");
    case Practice::missed: return QStringLiteral("missed");
    case Practice::waiting: break;
    }
    return QStringLiteral("waiting");
}

QString OnboardingModel::aiKeyName() const {
    if (!aiKeyMissing_)
        return QStringLiteral("unknown");
    return *aiKeyMissing_ ? QStringLiteral("missing") : QStringLiteral("ok");
}

QString OnboardingModel::spokenLine() const {
    const auto line = meetingLine();
    return line ? line->spoken : QString();
}

}  // namespace velmo
