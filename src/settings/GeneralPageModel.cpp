/*
 * Backs the general settings pane: preferences are read from the defaults store on each call,
 * while the login status, the auto-update switch and the outcome of the last report are kept as
 * copies here. Preference setters write to the store, whose change signal then refreshes the pane.
 * Login changes and showing the report's archive answer through callbacks, so both take an attempt
 * number, and an answer carrying an outdated number is ignored. Actions that belong to the
 * context, such as resetting the island, do nothing without one.
 */
#include "settings/GeneralPageModel.h"

#include <QGuiApplication>
#include <QPointer>

#include "analytics/Analytics.h"
#include "platform/Clipboard.h"
#include "platform/Endpoints.h"
#include "platform/KoreanParticle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsContext.h"

namespace velmo {

namespace {

void settingChanged(ASetting setting, ASettingValue value) {
    Analytics::send(AnalyticsEvent::settingChanged(setting, value));
}

}  // namespace

GeneralPageModel::GeneralPageModel(QObject* parent) : QObject(parent), loginStatus_(LoginItem::current().status()) {
    // Null selects the standard store; the call also makes the first connection to it, so changes
    // made elsewhere are followed from the start.
    setDefaults(nullptr);
    // Coming back from the desktop's settings shows what was changed there.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshLogin();
        });
}

void GeneralPageModel::setContext(SettingsContext* context) {
    if (context == context_)
        return;
    context_ = context;
    // Must come after context_ is assigned, because updates() looks the update service up through
    // it. The update rows depend on the context too, hence the second signal below.
    watchUpdates();
    emit contextChanged();
    emit updatesChanged();
}

void GeneralPageModel::setDefaults(UserDefaults* defaults) {
    if (defaultsWatch_)
        disconnect(defaultsWatch_);
    defaults_ = defaults;
    // `this->` is needed because the parameter hides the method of the same name; the method turns
    // a null store into the standard one. Only the keys this pane shows pass the filter.
    defaultsWatch_ = connect(&this->defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == Preferences::islandAlways || key == Preferences::islandAnchor || key == Preferences::listenTo ||
            key == Preferences::openAfterMeeting)
            emit preferencesChanged();
    });
    emit preferencesChanged();
}

// defaults_ is a QPointer, so it reads as null once the given store is destroyed, and the standard
// store is used from then on.
UserDefaults& GeneralPageModel::defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }

UpdateAccess* GeneralPageModel::updates() const { return context_ ? context_->updates() : nullptr; }

void GeneralPageModel::watchUpdates() {
    if (updatesWatch_)
        disconnect(updatesWatch_);
    UpdateAccess* u = updates();
    // With no update service the switch reads as on. Otherwise the copy is taken here once per
    // context, and later only setAutoUpdate() alters it.
    autoUpdate_ = u ? u->autoDownload() : true;
    if (u)
        updatesWatch_ = connect(u, &UpdateAccess::changed, this, &GeneralPageModel::updatesChanged);
}

bool GeneralPageModel::islandAlways() const { return Preferences::flag(defaults(), Preferences::islandAlways); }
// Only the presence of the key counts, not its value.
bool GeneralPageModel::anchorShown() const { return defaults().contains(Preferences::islandAnchor); }
QString GeneralPageModel::listenTo() const { return Preferences::text(defaults(), Preferences::listenTo); }
bool GeneralPageModel::openAfterMeeting() const {
    return Preferences::flag(defaults(), Preferences::openAfterMeeting);
}

bool GeneralPageModel::updatesShown() const {
    const UpdateAccess* u = updates();
    return u && u->enabled();
}

QString GeneralPageModel::updateLine() const {
    const UpdateAccess* u = updates();
    return u && u->enabled() ? updateLineFor(u->kind(), u->version()) : QString();
}

QString GeneralPageModel::version() const {
    const QJsonObject info = Endpoints::bundleInfo();
    // The fallback covers only an absent key: a version that is present but not text is passed on
    // and shows as "0". The build has no fallback, so a missing one shows as "0" as well.
    const QJsonValue version = info.contains(QStringLiteral("version")) ? info.value(QStringLiteral("version"))
                                                                        : QJsonValue(Endpoints::version());
    return versionLine(version, info.value(QStringLiteral("build")));
}

void GeneralPageModel::setLoginOn(bool on) {
    LoginItem& item = LoginItem::current();
    // Only the latest change speaks for the row: an earlier one still on its way is taken
    // back by it.
    const quint64 attempt = ++loginAttempt_;
    // May run before registerApp() or unregisterApp() returns, for instance when the folder cannot
    // be made or the entry is removed directly, or later, once the file writer has finished.
    auto told = [this, on, attempt](bool done) {
        if (attempt != loginAttempt_)
            return;
        if (done) {
            settingChanged(ASetting::loginItem, switchValue(on));
            loginFailed_ = false;
            loginTurnOffFailed_ = false;
        } else {
            // Shown through the row's description and the way to the login items; logged
            // by the login item itself.
            loginFailed_ = true;
            // loginFailed_ is set for both directions so that the help button appears either way;
            // this second flag only picks the text for a failed removal.
            loginTurnOffFailed_ = !on;
        }
        loginStatus_ = LoginItem::current().status();
        emit loginChanged();
    };
    if (on)
        item.registerApp(this, told);
    else
        item.unregisterApp(this, told);
    // An entry on its way to the disk already reads as on.
    if (attempt == loginAttempt_ && item.status() != loginStatus_) {
        // If `told` has already run, it has stored the fresh status and the two normally agree.
        // This branch serves a registration still being written: the toggle moves to on at once,
        // and `told` confirms or corrects it later.
        loginStatus_ = item.status();
        emit loginChanged();
    }
}

void GeneralPageModel::openLoginSettings() { LoginItem::current().openSettings(); }

void GeneralPageModel::refreshLogin() {
    const LoginItem::Status status = LoginItem::current().status();
    if (status == loginStatus_)
        return;
    loginStatus_ = status;
    emit loginChanged();
}

// Choosing the value already in force sends no event. No signal is emitted here either:
// preferencesChanged comes from the store's own change signal, as it does for the other preference
// setters.
void GeneralPageModel::setIslandAlways(bool on) {
    if (on == islandAlways())
        return;
    defaults().set(Preferences::islandAlways, on);
    settingChanged(ASetting::islandAlways, switchValue(on));
    if (context_)
        context_->islandAlwaysChanged(on);
}

void GeneralPageModel::resetIsland() {
    if (context_)
        context_->resetIsland();
}

void GeneralPageModel::setListenTo(const QString& value) {
    if (value == listenTo())
        return;
    defaults().set(Preferences::listenTo, value);
    // Any value other than "system" is reported as the mix, the same split that listenLabelFor()
    // uses for the label.
    settingChanged(ASetting::listenTo, value == QLatin1String("system") ? ASettingValue::system : ASettingValue::mix);
}

void GeneralPageModel::setOpenAfterMeeting(bool on) {
    if (on == openAfterMeeting())
        return;
    defaults().set(Preferences::openAfterMeeting, on);
    settingChanged(ASetting::openAfterMeeting, switchValue(on));
}

void GeneralPageModel::setAutoUpdate(bool on) {
    autoUpdate_ = on;
    if (UpdateAccess* u = updates(); u && u->enabled())
        u->setAutoDownload(on);
    settingChanged(ASetting::autoUpdate, switchValue(on));
    // Emitted by hand because autoUpdate_ is a copy in this object and not a key in the defaults
    // store, so no store signal would refresh the switch.
    emit updatesChanged();
}

void GeneralPageModel::checkNow() {
    if (UpdateAccess* u = updates(); u && u->enabled())
        u->checkNow();
}

void GeneralPageModel::restartOnboarding() {
    if (context_)
        context_->restartOnboarding();
}

void GeneralPageModel::sendReport() {
    std::optional<QString> archive;
    // A missing context or an unset makeReport action counts as a failure, just like an action
    // that returns no archive.
    if (context_ && context_->actions().makeReport)
        archive = context_->actions().makeReport();
    if (!archive) {
        report_ = Report::failed;
        emit reportChanged();
        return;
    }
    // Without an address in the bundle information there is nobody to send it to: the note
    // says where it was saved, and the clipboard is left alone.
    if (!supportAddress().isEmpty())
        Clipboard::current().setText(supportAddress());
    reportPath_ = Paths::display(*archive);
    // The note says what happened once the file manager has answered (or not).
    const quint64 attempt = ++reportAttempt_;
    // The file manager's answer can arrive after the pane has closed, so the callback holds a
    // guarded pointer instead of `this`. Until it answers, the note keeps the outcome of the
    // previous report.
    QPointer<GeneralPageModel> self(this);
    UrlOpener::current().reveal(*archive, [self, attempt](bool shown) {
        if (!self || self->reportAttempt_ != attempt)
            return;
        self->report_ = shown ? Report::sent : Report::saved;
        emit self->reportChanged();
    });
}

QString GeneralPageModel::loginDescription(LoginItem::Status status, bool failed, bool turnOffFailed) {
    // Tested first because a failed removal sets `failed` too; in the other order the user would
    // be told to allow the entry instead of turning it off.
    if (turnOffFailed)
        return QStringLiteral("끄지 못했어요. 시스템 설정의 로그인 항목에서 꺼 주세요.");
    if (failed || status == LoginItem::Status::requiresApproval)
        return QStringLiteral("시스템 설정의 로그인 항목에서 허용해 주세요.");
    return {};
}

bool GeneralPageModel::showsLoginHelp(LoginItem::Status status, bool failed) {
    return failed || status == LoginItem::Status::requiresApproval;
}

QString GeneralPageModel::listenLabelFor(const QString& stored) {
    return stored == QLatin1String("system") ? QStringLiteral("회의 앱 소리만") : QStringLiteral("회의 앱 소리 + 내 마이크");
}

// A Korean particle changes with the sound before it, so the version is joined through
// KoreanParticle instead of being followed by a fixed one. Kind::none gives an empty line.
QString GeneralPageModel::updateLineFor(UpdateAccess::Kind kind, const QString& version) {
    switch (kind) {
    case UpdateAccess::Kind::available:
        return QStringLiteral("새 버전 ") + KoreanParticle::join(version, KoreanParticle::Pair::iGa) + QStringLiteral(" 있어요.");
    case UpdateAccess::Kind::ready:
        return QStringLiteral("새 버전 ") + KoreanParticle::join(version, KoreanParticle::Pair::eulReul) +
               QStringLiteral(" 받아 뒀어요. 다시 시작하면 바뀌어요.");
    case UpdateAccess::Kind::none:
        break;
    }
    return {};
}

QString GeneralPageModel::versionLine(const QJsonValue& version, const QJsonValue& build) {
    // Numbers are not converted: version "1.2" with a build stored as the number 34 gives "버전 1.2
    // (0) · 베타".
    const auto text = [](const QJsonValue& v) { return v.isString() ? v.toString() : QStringLiteral("0"); };
    return QStringLiteral("버전 ") + text(version) + QStringLiteral(" (") + text(build) + QStringLiteral(") · 베타");
}

QString GeneralPageModel::reportNoteFor(Report report, const QString& support, const QString& path) {
    // With no support address the text neither asks the user to send anything nor mentions a
    // copied address, matching sendReport(), which then leaves the clipboard alone. The path is
    // named in both successful cases.
    if (support.isEmpty()) {
        switch (report) {
        case Report::failed:
            return QStringLiteral("로그를 압축하지 못했어요.");
        case Report::sent:
            return QStringLiteral("회의 대화와 답을 뺀 앱 기록을 압축해 ") + path +
                   QStringLiteral("에 저장하고 파일 관리자에서 보여 드렸어요.");
        case Report::saved:
            return QStringLiteral("회의 대화와 답을 뺀 앱 기록을 압축해 ") + path + QStringLiteral("에 저장했어요.");
        case Report::idle:
            break;
        }
        return {};
    }
    const QString sendIt = KoreanParticle::join(support, KoreanParticle::Pair::euroRo) +
                           QStringLiteral(" 보내 주세요. 주소는 복사해 뒀어요.");
    switch (report) {
    case Report::failed:
        return QStringLiteral("로그를 압축하지 못했어요.");
    // Here the path is left out because the file manager is already showing the archive; the
    // `saved` text names it, since the user has to find the file alone.
    case Report::sent:
        return QStringLiteral("회의 대화와 답을 뺀 앱 기록을 압축해 파일 관리자에서 보여 드렸어요. ") + sendIt;
    case Report::saved:
        return QStringLiteral("회의 대화와 답을 뺀 앱 기록을 압축해 ") + path + QStringLiteral("에 저장했어요. ") + sendIt;
    case Report::idle:
        break;
    }
    return {};
}

QString GeneralPageModel::supportAddress() { return Endpoints::bundleString(QStringLiteral("support")); }

}  // namespace velmo
