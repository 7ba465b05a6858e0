/*
 * Keeps the state of the settings view and turns clicks into changes of it. A sidebar click goes
 * through select, which hands the pane to the main window's selection if there is one and
 * otherwise calls setPane itself. setPane is the one place where pane_ changes; once the view is
 * on screen it also closes the detail page and sends the usage event. The pane, detail and
 * returning setters emit only on a real change. The account texts are read afresh at each call,
 * and accountChanged tells the view when to do so.
 */
#include "settings/SettingsViewModel.h"

#include <QVariantMap>

#include "account/Account.h"
#include "account/AccountPageModel.h"
#include "account/VelmoAccount.h"
#include "analytics/Analytics.h"
#include "archive/presentation/MeetingStats.h"
#include "archive/store/MeetingLibrary.h"
#include "design/SettingsText.h"
#include "meetingpage/window/MainCalendar.h"
#include "meetingpage/window/MainSelection.h"
#include "settings/SettingsContext.h"

namespace velmo {

namespace {

// Has no default case, so a compiler that warns about unhandled enumerators can point at a pane
// added later. The return after the switch serves only a value outside the enumeration.
ASettingsPage usagePage(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::account: return ASettingsPage::account;
    case SettingsPane::general: return ASettingsPage::general;
    case SettingsPane::ai: return ASettingsPage::ai;
    case SettingsPane::connections: return ASettingsPage::connections;
    case SettingsPane::privacy: return ASettingsPage::privacy;
    case SettingsPane::developer: return ASettingsPage::developer;
    }
    return ASettingsPage::account;
}

}  // namespace

QString SettingsDetails::rawValue(SettingsDetail detail) {
    switch (detail) {
    case SettingsDetail::licenses: return QStringLiteral("licenses");
    case SettingsDetail::deleteMeetings: return QStringLiteral("deleteMeetings");
    case SettingsDetail::forgetPeople: return QStringLiteral("forgetPeople");
    case SettingsDetail::githubConnect: return QStringLiteral("githubConnect");
    case SettingsDetail::githubRepo: return QStringLiteral("githubRepo");
    case SettingsDetail::clearSearchData: return QStringLiteral("clearSearchData");
    case SettingsDetail::sentInfo: return QStringLiteral("sentInfo");
    }
    return {};
}

// Inverts rawValue by trying each listed detail, so the words are spelled in one place. A detail
// added to the enumeration must join this list too, or its word is not recognised and open ignores
// it.
std::optional<SettingsDetail> SettingsDetails::fromRaw(const QString& raw) {
    for (SettingsDetail d : {SettingsDetail::licenses, SettingsDetail::deleteMeetings, SettingsDetail::forgetPeople,
                             SettingsDetail::githubConnect, SettingsDetail::githubRepo, SettingsDetail::clearSearchData,
                             SettingsDetail::sentInfo})
        if (rawValue(d) == raw)
            return d;
    return std::nullopt;
}

SettingsViewModel::SettingsViewModel(QObject* parent) : QObject(parent) { setAccount(VelmoAccount::shared()); }

// The ai and developer panes have a label and a symbol but no row here.
const QList<SettingsPane>& SettingsViewModel::sidebar() {
    static const QList<SettingsPane> rows{SettingsPane::account, SettingsPane::general, SettingsPane::connections,
                                          SettingsPane::privacy};
    return rows;
}

QString SettingsViewModel::label(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::account: return QStringLiteral("계정");
    case SettingsPane::general: return QStringLiteral("일반");
    case SettingsPane::ai: return QStringLiteral("AI");
    case SettingsPane::connections: return QStringLiteral("연결");
    case SettingsPane::privacy: return QStringLiteral("개인정보");
    case SettingsPane::developer: return QStringLiteral("개발자");
    }
    return {};
}

QString SettingsViewModel::symbol(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::account: return QStringLiteral("person.crop.circle");
    case SettingsPane::general: return QStringLiteral("gearshape");
    case SettingsPane::ai: return QStringLiteral("sparkles");
    case SettingsPane::connections: return QStringLiteral("arrow.up.right.square");
    case SettingsPane::privacy: return QStringLiteral("lock");
    case SettingsPane::developer: return QStringLiteral("hammer");
    }
    return {};
}

QVariantList SettingsViewModel::rows() const {
    QVariantList out;
    for (SettingsPane p : sidebar())
        out.append(QVariantMap{{QStringLiteral("pane"), SettingsPanes::rawValue(p)},
                               {QStringLiteral("label"), label(p)},
                               {QStringLiteral("symbol"), symbol(p)}});
    return out;
}

void SettingsViewModel::setPane(SettingsPane pane) {
    if (pane == pane_)
        return;
    pane_ = pane;
    // Until shown() has run, a change of pane sends no event and leaves the detail state alone.
    // Setting general and then privacy before that gives a single event, for privacy.
    if (!shown_) {
        emit paneChanged();  // the first pane is reported when the view comes on screen
        return;
    }
    // A new pane drops the detail page and rises into place: the whole state changes
    // before anyone hears of it.
    const bool hadDetail = detail_.has_value();
    const bool wasReturning = returning_;
    detail_.reset();
    returning_ = false;
    emit paneChanged();
    if (hadDetail)
        emit detailChanged();
    if (wasReturning)
        emit returningChanged();
    sendOpened();
}

void SettingsViewModel::setPaneName(const QString& raw) {
    setPane(SettingsPanes::fromRaw(raw).value_or(SettingsPane::account));
}

// The flag makes a second call do nothing, so the first pane is counted once; from here on setPane
// sends the events.
void SettingsViewModel::shown() {
    if (shown_)
        return;
    shown_ = true;
    sendOpened();
}

void SettingsViewModel::select(const QString& raw) {
    const auto pane = SettingsPanes::fromRaw(raw);
    // An unknown word is ignored here, whereas setPaneName turns it into the account pane.
    if (!pane)
        return;
    // Cleared here as well as in setPane, which returns early when the current pane's row is
    // chosen again and would leave the flag set.
    setReturning(false);
    if (selection_)
        selection_->setSettings(*pane);
    else
        setPane(*pane);  // no main window: the view follows its own choice
}

void SettingsViewModel::open(const QString& raw) {
    if (const auto detail = SettingsDetails::fromRaw(raw))
        setDetail(*detail);
}

void SettingsViewModel::back() {
    // Set before the detail closes, so that a view reacting to detailChanged already finds the
    // direction it should move in.
    setReturning(true);
    setDetail(std::nullopt);
}

QVariantMap SettingsViewModel::month(SettingsContext* context) const {
    MeetingStats::Month m;
    // Without a context, or once its library is gone, m keeps its default figures and the map
    // still has both keys.
    if (context && context->library())
        m = MeetingStats::month(context->library()->meetings(), QDateTime::currentDateTime(), MainCalendar::shared());
    return {{QStringLiteral("meetingTime"), SettingsText::duration(m.listened)},
            {QStringLiteral("answers"), m.answers}};
}

void SettingsViewModel::setDetail(std::optional<SettingsDetail> detail) {
    if (detail == detail_)
        return;
    detail_ = detail;
    emit detailChanged();
}

void SettingsViewModel::setReturning(bool value) {
    if (value == returning_)
        return;
    returning_ = value;
    emit returningChanged();
}

void SettingsViewModel::sendOpened() const { Analytics::send(AnalyticsEvent::settingsOpened(usagePage(pane_))); }

QObject* SettingsViewModel::selectionObject() const { return selection_; }

void SettingsViewModel::setSelectionObject(QObject* selection) {
    // An object of another type casts to null and is stored as no selection, so select then
    // changes the pane itself.
    auto* s = qobject_cast<MainSelection*>(selection);
    if (s == selection_)
        return;
    selection_ = s;
    emit selectionChanged();
}

void SettingsViewModel::setAccount(VelmoAccount* account) {
    // The old connections go first, or a replaced account would keep triggering accountChanged. On
    // the first call the handles are empty and disconnect just returns false.
    for (auto& c : accountWatch_)
        disconnect(c);
    account_ = account;
    if (account) {
        accountWatch_[0] = connect(account, &VelmoAccount::tokenChanged, this, &SettingsViewModel::accountChanged);
        accountWatch_[1] = connect(account, &VelmoAccount::infoChanged, this, &SettingsViewModel::accountChanged);
        accountWatch_[2] = connect(account, &VelmoAccount::providerChanged, this, &SettingsViewModel::accountChanged);
    }
    // Emitted for a null account too, since the name and the line then become empty.
    emit accountChanged();
}

QString SettingsViewModel::accountName() const { return account_ ? Account::current(*account_).name : QString(); }

QString SettingsViewModel::accountLine() const {
    // Both tests are needed: an account that is still signed in shows its own line even when
    // sign-in is not offered.
    if (account_ && !account_->offered() && !account_->signedIn())
        return AccountPageModel::noAccountLine;  // no account server: nothing to sign in to
    return account_ ? Account::current(*account_).line(QStringLiteral("사용량")) : QString();
}

}  // namespace velmo
