/*
 * Turns the state of the guide's model, the shared account and the index keeper into the strings,
 * names and flags that the pages bind to. The static functions decide from their arguments alone,
 * while the getters beside them collect the live values and pass them in. Nothing derived is
 * stored: setModel routes the sources' signals into the one changed signal, and a binding then
 * reads its getter again. Model, keeper and account may each be absent, so the getters test the
 * pointers first and fall back to an empty or starting value. User actions travel the other way,
 * through the model.
 */
#include "onboarding/OnboardingPages.h"

#include "account/Account.h"
#include "account/SignInText.h"
#include "account/VelmoAccount.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineProcess.h"
#include "meeting/MeetingModel.h"
#include "engine/models/ModelDownload.h"
#include "onboarding/LeftoverList.h"
#include "onboarding/OnboardingModel.h"

namespace velmo {

OnboardingPages::OnboardingPages(QObject* parent) : QObject(parent) {}

// ---- decisions ------------------------------------------------------------------------

int OnboardingPages::position(const QList<OnboardingStep>& dots, OnboardingStep current) {
    // indexOf gives -1 for a step without a dot, and the bar then stands at 1. With dots welcome,
    // account, sources and current sources, the index is 2 and the position 3.
    const qsizetype at = dots.indexOf(current);
    return at < 0 ? 1 : int(at) + 1;
}

QString OnboardingPages::barLabel(int count, int position) {
    // Chained arg calls fill the lowest-numbered marker left, so the count must be passed first:
    // barLabel(6, 2) puts 6 before 2.
    return QStringLiteral("%1단계 중 %2단계").arg(count).arg(position);
}

// Being signed in outranks the phase, so a failed phase on a signed-in account still gives the
// card. The card also covers a sign-in under way, which is neither idle nor failed.
OnboardingPages::AccountForm OnboardingPages::accountForm(bool signedIn, const AccountPhase& phase) {
    if (!signedIn && phase.kind() == AccountPhase::Kind::idle)
        return AccountForm::buttons;
    if (!signedIn && phase.isFailed())
        return AccountForm::failed;
    return AccountForm::card;
}

// Waiting for approval hides the email even when it is known. An empty email drops the separator
// as well, so the line does not end in a dangling dot.
QString OnboardingPages::accountLine(bool waiting, const QString& email) {
    if (waiting)
        return QStringLiteral("로그인했어요 · 승인을 기다리고 있어요");
    return email.isEmpty() ? QStringLiteral("로그인했어요") : QStringLiteral("로그인했어요 · ") + email;
}

QString OnboardingPages::signingInLine(ASignInWith tried) {
    return Account::providerName(tried) + QStringLiteral(" 창에서 계정을 골라 주세요");
}

// The tests run in the order of setup, and the first gap found decides. Connected with a
// repository and a step line gives syncing whatever the login is; once the step line is gone, a
// missing login gives unknown.
OnboardingPages::GitHubTile OnboardingPages::githubTile(bool connected, const std::optional<QString>& repository,
                                                        const std::optional<QString>& stepLine,
                                                        const std::optional<QString>& login) {
    if (!connected)
        return GitHubTile::connect;
    if (!repository)
        return GitHubTile::pick;
    if (stepLine)
        return GitHubTile::syncing;
    return login ? GitHubTile::login : GitHubTile::unknown;
}

OnboardingPages::Fix OnboardingPages::fix(const OnboardingLeftover& leftover) {
    using K = OnboardingLeftover::Kind;
    // With no default label, a compiler that warns about unhandled enumerators can point out a new
    // kind. The return after the switch serves values outside the enumeration.
    switch (leftover.kind) {
    case K::mic:
        return {Fix::Kind::turnOnMic};
    case K::connectSource:
    case K::connectNotion:
    case K::connectLinear:
    case K::connectDrive:
        return {Fix::Kind::go, OnboardingStep::sources};
    case K::signIn:
    case K::aiKey:
        return {Fix::Kind::go, OnboardingStep::account};
    case K::callAudio:
        return {Fix::Kind::go, OnboardingStep::listen};
    // An empty Fix has the kind nothing, so fixTask does nothing for these two.
    case K::connectMic:
    case K::notify:
        return {};
    }
    return {};
}

QString OnboardingPages::doneLine(bool islandShown) {
    return islandShown ? QStringLiteral("Velmo는 화면 위 가운데에 있어요.")
                       : QStringLiteral("화면 위 Velmo는 회의 중에만 보이게 꺼 두었어요.");
}

// ---- inputs ---------------------------------------------------------------------------

void OnboardingPages::setModel(OnboardingModel* model) {
    if (model_ == model)
        return;
    // The old connections go before new ones are made. The account is shared and not replaced
    // along with the model, so keeping its connections would emit changed twice for each of its
    // signals after a second model.
    for (const auto& c : std::as_const(watches_))
        disconnect(c);
    watches_.clear();
    model_ = model;
    // Takes any sender type and skips a null one, which lets the shared key check be passed in
    // untested.
    auto watch = [this](auto* sender, auto signal) {
        if (sender)
            watches_ << connect(sender, signal, this, &OnboardingPages::changed);
    };
    if (model_) {
        watch(model_.data(), &OnboardingModel::progressChanged);
        watch(model_.data(), &OnboardingModel::factsChanged);
        watch(model_.data(), &OnboardingModel::aiKeyStateChanged);
        watch(model_.data(), &OnboardingModel::islandShownChanged);
        // What kept the AI service from answering about the key changes the key's words.
        watch(AIKeyCheck::shared(), &AIKeyCheck::changed);
        if (IndexKeeper* keeper = model_->keeper()) {
            watch(keeper, &IndexKeeper::figuresChanged);
            watch(keeper, &IndexKeeper::infoChanged);
            watch(keeper, &IndexKeeper::connectedChanged);
            watch(keeper, &IndexKeeper::stepChanged);
        }
    }
    // Outside the model's branch because signedIn, accountLine and the form read the account even
    // when there is no model.
    if (VelmoAccount* account = VelmoAccount::shared()) {
        watch(account, &VelmoAccount::phaseChanged);
        watch(account, &VelmoAccount::tokenChanged);
        watch(account, &VelmoAccount::infoChanged);
        watch(account, &VelmoAccount::triedChanged);
    }
    // Both signals are needed: the keeper, download, meeting and engine objects notify through
    // modelChanged, the step and text properties through changed.
    emit modelChanged();
    emit changed();
}

QObject* OnboardingPages::keeperObject() const { return model_ ? model_->keeper() : nullptr; }
QObject* OnboardingPages::downloadObject() const { return model_ ? model_->download() : nullptr; }
QObject* OnboardingPages::meetingObject() const { return model_ ? model_->meeting() : nullptr; }
// The engine is reached through the keeper, so either one missing gives null. model_ is a QPointer
// and turns null by itself when the model is destroyed.
QObject* OnboardingPages::engineObject() const {
    return model_ && model_->keeper() ? model_->keeper()->engine() : nullptr;
}

// ---- the step bar ---------------------------------------------------------------------

QString OnboardingPages::step() const {
    return OnboardingSteps::name(model_ ? model_->current() : OnboardingStep::welcome);
}

int OnboardingPages::position() const { return model_ ? position(model_->dots(), model_->current()) : 1; }

// When the current step has no dot, all flags are false, although position() still answers 1.
QVariantList OnboardingPages::dotFlags() const {
    QVariantList out;
    if (!model_)
        return out;
    const OnboardingStep current = model_->current();
    for (OnboardingStep step : model_->dots())
        out << (step == current);
    return out;
}

QString OnboardingPages::barLabel() const {
    return barLabel(model_ ? int(model_->dots().size()) : 0, position());
}

void OnboardingPages::back() {
    if (!model_)
        return;
    if (const auto before = OnboardingFlow::previous(model_->current(), model_->facts()))
        model_->go(*before);
}

// ---- the account step -----------------------------------------------------------------

bool OnboardingPages::signedIn() const {
    const VelmoAccount* account = VelmoAccount::shared();
    return account && account->signedIn();
}

bool OnboardingPages::signInOffered() const {
    const VelmoAccount* account = VelmoAccount::shared();
    return account && account->offered();
}

// A null state means the key's state is not known yet, and then nothing is said. "unchecked" with
// empty `unanswered` matches no later case and ends at the empty return, as does a state not named
// here.
QString OnboardingPages::keyNote(bool signInOffered, const std::optional<QString>& state, const QString& service,
                                 const QString& unanswered) {
    if (signInOffered || !state)
        return {};
    if (*state == QLatin1String("unchecked") && !unanswered.isEmpty())
        return unanswered + QStringLiteral(". 그래서 AI 키를 아직 확인하지 못했어요.");
    if (*state == QLatin1String("address"))
        return SignInText::keyAddress + QStringLiteral(". ") + SignInText::keyAddressWhy(service);
    // A keyring that does not answer may hold the key: nothing asks to store it.
    if (*state == QLatin1String("keyring"))
        return SignInText::keyKeyring + QStringLiteral(". ") + SignInText::keyKeyringWhy;
    if (*state == QLatin1String("missing"))
        return QStringLiteral("회의를 받아 적고 답하려면 내 AI 키(%1)가 필요해요. 터미널에서 아래 명령을 실행하고 키를 붙여 넣어 저장해 주세요.")
            .arg(Endpoints::serviceName(QUrl(service, QUrl::StrictMode)));
    if (*state == QLatin1String("refused"))
        return QStringLiteral("저장한 AI 키가 거절됐어요. 회의를 받아 적고 답하려면 터미널에서 아래 명령으로 키를 다시 저장해 주세요.");
    // The arg call binds tighter than the plus, so the service name fills only the literal's
    // marker and the text of keyCredit is left untouched.
    if (*state == QLatin1String("credit"))
        return SignInText::keyCredit + QStringLiteral(". 회의를 받아 적고 답하려면 %1에서 크레딧을 채우거나, 터미널에서 "
                                                      "아래 명령으로 다른 키를 저장해 주세요.")
                                           .arg(Endpoints::serviceName(service));
    return {};
}

// A signed-in user gets no note about a key of their own. A failure of kind none becomes an empty
// `unanswered`, which keeps the "unchecked" state silent.
QString OnboardingPages::keyNote() const {
    if (!model_ || signedIn())
        return {};
    const HttpFailure failure = AIKeyCheck::sharedFailure();
    const QString unanswered = failure.kind == HttpFailure::Kind::none
                                   ? QString()
                                   : meeting::say(failure.kindName(), {}, failure.party, failure.reason);
    return keyNote(signInOffered(), model_->aiKeyState(), Endpoints::aiServiceText(), unanswered);
}

// Builds on keyNote so that a command never stands without its note. Of the states that have
// words, taking out the three below leaves missing, refused and credit, where storing a key can
// help.
QString OnboardingPages::keyCommand() const {
    // Storing a key again mends nothing while the address refuses it.
    if (keyNote().isEmpty() || !model_ || model_->aiKeyState() == QStringLiteral("address") ||
        model_->aiKeyState() == QStringLiteral("keyring") || model_->aiKeyState() == QStringLiteral("unchecked"))
        return {};
    return SignInText::keyCommand();
}

QString OnboardingPages::accountFormName() const {
    const VelmoAccount* account = VelmoAccount::shared();
    // Without an account object the phase counts as idle and signedIn() is false, which gives the
    // buttons.
    switch (accountForm(signedIn(), account ? account->phase() : AccountPhase::idle())) {
    case AccountForm::buttons:
        return QStringLiteral("buttons");
    case AccountForm::failed:
        return QStringLiteral("failed");
    case AccountForm::card:
        return QStringLiteral("card");
    }
    return {};
}

// False also while the account's info has not been loaded, so until then the signed-in line is
// shown instead of the waiting one.
bool OnboardingPages::accountWaiting() {
    const VelmoAccount* account = VelmoAccount::shared();
    return account && account->info() && account->info()->status == QLatin1String("waiting");
}

QString OnboardingPages::accountLine() const {
    const VelmoAccount* account = VelmoAccount::shared();
    return accountLine(waiting(), account ? account->email() : QString());
}

QString OnboardingPages::signingInLine() const {
    const VelmoAccount* account = VelmoAccount::shared();
    return signingInLine(account ? account->tried() : ASignInWith::google);
}

QString OnboardingPages::failMessage() const {
    const VelmoAccount* account = VelmoAccount::shared();
    return account ? account->phase().message() : QString();
}

// ---- the sources step -----------------------------------------------------------------

bool OnboardingPages::ready() const {
    // A first sync still running is enough; the user need not wait for it to end.
    if (!model_)
        return false;
    return model_->facts().connectedSource || (model_->keeper() && model_->keeper()->firstSync());
}

// A non-empty notify in the progress lets the user go on with no source connected.
bool OnboardingPages::canContinue() const { return ready() || (model_ && !model_->progress().notify.isEmpty()); }

// The index's own repository comes first. Before it exists, firstSync() supplies the name of the
// one being synced, so githubTile finds a repository and shows syncing, not pick, while a step
// line is there. As an optional, the same value serves elsewhere as a plain yes or no.
std::optional<QString> OnboardingPages::repositoryValue() const {
    const IndexKeeper* keeper = model_ ? model_->keeper() : nullptr;
    if (!keeper)
        return std::nullopt;
    if (keeper->info() && keeper->info()->repo)
        return keeper->info()->repo;
    return keeper->firstSync();
}

OnboardingPages::GitHubTile OnboardingPages::githubValue() const {
    const IndexKeeper* keeper = model_ ? model_->keeper() : nullptr;
    if (!keeper)
        return GitHubTile::connect;
    return githubTile(keeper->connected(), repositoryValue(), keeper->stepLine(),
                      keeper->info() ? keeper->info()->githubLogin : std::nullopt);
}

QString OnboardingPages::githubName() const {
    switch (githubValue()) {
    case GitHubTile::connect:
        return QStringLiteral("connect");
    case GitHubTile::pick:
        return QStringLiteral("pick");
    case GitHubTile::syncing:
        return QStringLiteral("syncing");
    case GitHubTile::login:
        return QStringLiteral("login");
    case GitHubTile::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

QString OnboardingPages::branch() const {
    const IndexKeeper* keeper = model_ ? model_->keeper() : nullptr;
    return keeper && keeper->info() ? keeper->info()->branch.value_or(QString()) : QString();
}

QString OnboardingPages::githubLogin() const {
    const IndexKeeper* keeper = model_ ? model_->keeper() : nullptr;
    return keeper && keeper->info() ? keeper->info()->githubLogin.value_or(QString()) : QString();
}

QString OnboardingPages::stepLine() const {
    const IndexKeeper* keeper = model_ ? model_->keeper() : nullptr;
    return keeper ? keeper->stepLine().value_or(QString()) : QString();
}

bool OnboardingPages::firstSync() const {
    const IndexKeeper* keeper = model_ ? model_->keeper() : nullptr;
    return keeper && keeper->firstSync();
}

void OnboardingPages::showPage(const QString& page) {
    if (model_ && model_->sourcesPageName() != page)
        model_->setSourcesPageName(page);
}

// ---- the done step --------------------------------------------------------------------

QVariantList OnboardingPages::leftovers() const {
    return model_ ? LeftoverList::cards(model_->leftovers()) : QVariantList();
}

// Searches the model's present list on each call, so an id from a card whose task is already gone
// finds nothing, and fixTask and dismissTask then leave the model alone.
std::optional<OnboardingLeftover> OnboardingPages::leftover(const QString& id) const {
    if (!model_)
        return std::nullopt;
    for (const OnboardingLeftover& item : model_->leftovers())
        if (item.identifier() == id)
            return item;
    return std::nullopt;
}

void OnboardingPages::fixTask(const QString& id) {
    const auto item = leftover(id);
    if (!item)
        return;
    // model_ needs no test from here on, since leftover() finds an item only when there is a
    // model.
    const Fix f = fix(*item);
    switch (f.kind) {
    case Fix::Kind::nothing:
        break;
    case Fix::Kind::turnOnMic:
        model_->turnOnMic();
        break;
    case Fix::Kind::go:
        // Only the go kind carries a meaningful step; in the others it keeps its default, welcome,
        // and must not be followed.
        model_->go(f.step);
        break;
    }
}

void OnboardingPages::dismissTask(const QString& id) {
    if (const auto item = leftover(id))
        model_->dismiss(*item);
}

}  // namespace velmo
