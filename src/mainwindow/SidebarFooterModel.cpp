/*
 * Gathers the state behind the sidebar's footer and hands it to the view as row names, texts and
 * fractions. The account, defaults, index keeper and download are watched through signal links,
 * while the other values arrive through setters. Nearly all of them end in the one signal
 * changed(), after which rows() and the text getters compute their answers afresh from the current
 * sources. The user's clicks come back as methods that pass the work on to the selection, the
 * download or the fix and dismiss callbacks.
 */
#include "mainwindow/SidebarFooterModel.h"

#include "account/Account.h"
#include "account/VelmoAccount.h"
#include "onboarding/LeftoverList.h"
#include "platform/Preferences.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"

namespace velmo {

SidebarFooterModel::SidebarFooterModel(MainSelection* selection, VelmoAccount* account, QObject* parent)
    : QObject(parent), selection_(selection), account_(account) {
    // The links go to the account in use at construction, which is the shared one when none was
    // passed. There may be none at all, and then nothing is linked.
    if (VelmoAccount* a = this->account()) {
        connect(a, &VelmoAccount::tokenChanged, this, &SidebarFooterModel::changed);
        connect(a, &VelmoAccount::infoChanged, this, &SidebarFooterModel::changed);
        connect(a, &VelmoAccount::providerChanged, this, &SidebarFooterModel::changed);
    }
}

// The result can be null, so each caller tests it before use.
VelmoAccount* SidebarFooterModel::account() const { return account_ ? account_.data() : VelmoAccount::shared(); }

UserDefaults* SidebarFooterModel::defaults() const { return defaults_ ? defaults_.data() : &UserDefaults::standard(); }

void SidebarFooterModel::setDefaults(UserDefaults* defaults) {
    // The former link is cut first, or the old defaults would go on triggering changed().
    disconnect(defaultsLink_);
    defaults_ = defaults;
    // Connecting to defaults() rather than to the argument means that a null argument listens to
    // the standard defaults. Only these two keys affect the tray note, so other preferences cause
    // no refresh.
    defaultsLink_ = connect(this->defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == noTrayKey || key == Preferences::islandAlways)
            emit changed();
    });
    emit changed();
}

// Nothing is emitted here: the link made in setDefaults() turns a change of this key into
// changed().
void SidebarFooterModel::closeNoTrayNote() { defaults()->set(noTrayKey, true); }

bool SidebarFooterModel::islandShown() const { return Preferences::flag(*defaults(), Preferences::islandAlways); }

// Supplies the floor itself and packs the result into a map, whose keys "height" and "scrolls" are
// what the view reads.
QVariantMap SidebarFooterModel::footerRoom(double wants, double room, double listMinimum) const {
    const SidebarFooter::Room r = SidebarFooter::footerRoom(wants, room, listMinimum, footerRoomFloor());
    return QVariantMap{{"height", r.height}, {"scrolls", r.scrolls}};
}

void SidebarFooterModel::setKeeper(IndexKeeper* keeper) {
    // The old keeper's links go before the new ones are made, so that a replaced keeper no longer
    // refreshes the footer and setting the same one twice does not double the signals. A null
    // keeper is allowed and drops the sync and GitHub rows.
    for (const auto& c : keeperLinks_)
        disconnect(c);
    keeperLinks_.clear();
    keeper_ = keeper;
    if (keeper) {
        keeperLinks_ << connect(keeper, &IndexKeeper::stepChanged, this, &SidebarFooterModel::changed)
                     << connect(keeper, &IndexKeeper::figuresChanged, this, &SidebarFooterModel::changed);
    }
    emit changed();
}

void SidebarFooterModel::setDownload(ModelDownload* download) {
    // Same order as in setKeeper(). The onlyVoice link added below matters because the voice row
    // depends on that flag as well as on the state and the bytes done.
    for (const auto& c : downloadLinks_)
        disconnect(c);
    downloadLinks_.clear();
    download_ = download;
    if (download) {
        downloadLinks_ << connect(download, &ModelDownload::stateChanged, this, &SidebarFooterModel::changed)
                       << connect(download, &ModelDownload::doneChanged, this, &SidebarFooterModel::changed)
                       << connect(download, &ModelDownload::onlyVoiceChanged, this, &SidebarFooterModel::changed);
    }
    emit changed();
}

void SidebarFooterModel::setLeftovers(const QList<OnboardingLeftover>& leftovers) {
    if (leftovers_ == leftovers)
        return;
    leftovers_ = leftovers;
    // With no tasks left the open cards are closed before changed() goes out, so listeners do not
    // find an empty list still marked as shown.
    if (leftovers_.isEmpty())
        setShowLeftovers(false);
    emit changed();
}

// Builds the input anew on each call and caches nothing, so any source whose value feeds a row has
// to lead to changed(). As an example of the tray condition: with no tray, a closed note and the
// island shown, the row is absent; turning the island off brings it back although the note was
// closed.
QList<SidebarFooter::Row> SidebarFooterModel::rows() const {
    SidebarFooter::Input in;
    in.voice = SidebarFooter::voiceRow(download_).has_value();
    in.sync = keeper_ && keeper_->syncing();
    in.githubRefused = keeper_ && keeper_->githubRefused();
    // Both are needed: a state other than "none" without a version shows no row, whichever of the
    // two setters is called first.
    in.update = updateState_ != QLatin1String("none") && !updateVersion_.isEmpty();
    in.leftovers = int(leftovers_.size());
    in.compact = compact_;
    const VelmoAccount* a = account();
    in.signedIn = a && a->signedIn();
    in.signInOffered = a && a->offered();
    // With the island hidden the note stays: it is what tells the way back.
    in.noTray = !hasTray_ && (!defaults()->boolOr(noTrayKey, false) || !islandShown());
    return SidebarFooter::rows(in);
}

QStringList SidebarFooterModel::rowNames() const {
    // Indexed by the enum's value, so the names must follow the declaration order of
    // SidebarFooter::Row. That is not the display order: noTray is last here, yet rows() puts it
    // before the account. A new row needs its name at the matching place.
    static const char* names[] = {"voice", "sync", "github", "update", "leftovers", "account", "signIn", "noTray"};
    QStringList out;
    for (SidebarFooter::Row r : rows())
        out.append(QString::fromLatin1(names[int(r)]));
    return out;
}

void SidebarFooterModel::setHasTray(bool hasTray) {
    if (hasTray_ == hasTray)
        return;
    hasTray_ = hasTray;
    emit changed();
}

void SidebarFooterModel::setCompact(bool compact) {
    if (compact_ == compact)
        return;
    compact_ = compact;
    emit changed();
}

// An empty map means there is no voice row. A missing percent becomes an empty string and a
// missing fraction 0, so the view gets plain values under each key.
QVariantMap SidebarFooterModel::voice() const {
    const auto row = SidebarFooter::voiceRow(download_);
    if (!row)
        return {};
    return QVariantMap{{"title", row->title},
                       {"percent", row->percent.value_or(QString())},
                       {"fraction", row->fraction.value_or(0.0)},
                       {"detail", row->detail},
                       {"failed", row->failed}};
}

QString SidebarFooterModel::syncTitle() const {
    return SidebarFooter::syncTitle(keeper_ && keeper_->firstSync().has_value());
}

QString SidebarFooterModel::syncPercent() const {
    // Empty both without a keeper and while the fraction is unknown or not finite; the bar in
    // syncFraction() still has a value then.
    return keeper_ ? SidebarFooter::syncPercent(keeper_->syncFraction()).value_or(QString()) : QString();
}

double SidebarFooterModel::syncFraction() const {
    // An unknown or broken fraction draws the empty bar.
    const auto f = keeper_ ? keeper_->syncFraction() : std::nullopt;
    return SidebarFooter::barFraction(f.value_or(0.0));
}

QString SidebarFooterModel::syncText() const { return keeper_ ? keeper_->stepText() : QString(); }

QVariantList SidebarFooterModel::syncRows() const { return keeper_ ? keeper_->syncRowsList() : QVariantList(); }

QString SidebarFooterModel::syncNote() const { return keeper_ ? keeper_->syncNoteText() : QString(); }

void SidebarFooterModel::setUpdateState(const QString& state) {
    if (updateState_ == state)
        return;
    updateState_ = state;
    emit changed();
}

void SidebarFooterModel::setUpdateVersion(const QString& version) {
    if (updateVersion_ == version)
        return;
    updateVersion_ = version;
    emit changed();
}

void SidebarFooterModel::setNotesURL(const QUrl& url) {
    if (notesURL_ == url)
        return;
    notesURL_ = url;
    emit changed();
}

QVariantList SidebarFooterModel::leftoverCards() const { return LeftoverList::cards(leftovers_); }

// Has its own signal rather than changed(), since opening or closing the cards alters no row.
void SidebarFooterModel::setShowLeftovers(bool on) {
    if (showLeftovers_ == on)
        return;
    showLeftovers_ = on;
    emit showLeftoversChanged();
}

QString SidebarFooterModel::accountName() const {
    const VelmoAccount* a = account();
    return a ? Account::current(*a).name : QString();
}

QString SidebarFooterModel::accountLine() const {
    const VelmoAccount* a = account();
    return a ? Account::current(*a).line(QStringLiteral("이번 달 사용량")) : QString();
}

void SidebarFooterModel::retryVoice() {
    if (download_)
        download_->start(true);
}

void SidebarFooterModel::openConnections() {
    if (selection_)
        selection_->setSettings(SettingsPane::connections);
}

void SidebarFooterModel::openAccountSettings() {
    if (selection_)
        selection_->setSettings(SettingsPane::account);
}

void SidebarFooterModel::signIn() {
    if (selection_)
        selection_->setSignIn(QStringLiteral("card"));
}

// Returns false without trying to open anything while no address is set.
bool SidebarFooterModel::openNotes() {
    // The address comes from the downloaded update feed: outside input.
    return !notesURL_.isEmpty() && UrlOpener::openWebLink(notesURL_);
}

void SidebarFooterModel::fixLeftover(int index) {
    if (index < 0 || index >= leftovers_.size())
        return;
    // A copy, not a reference: the signal below or the callback may lead to setLeftovers(), which
    // replaces the list while the item is still needed.
    const OnboardingLeftover item = leftovers_[index];
    // The cards close before the callback runs, even when no callback is set.
    setShowLeftovers(false);
    if (fix)
        fix(item);
}

void SidebarFooterModel::dismissLeftover(int index) {
    if (index < 0 || index >= leftovers_.size())
        return;
    // The list itself stays as it is here; the card goes once setLeftovers() receives a list
    // without it.
    if (dismiss)
        dismiss(leftovers_[index]);
}

}  // namespace velmo
