/*
 * Backs a page of developer settings: model names, thresholds, folders, a Slack token and an
 * engine restart. Typed values go to the settings at once and unchecked, while the "now" lines
 * show what config() holds, so the two can differ. A settings write comes back through
 * watchDefaults() as changed(), which tells the page to read again. The store can thus hold an
 * invalid threshold, and restartMessage() is what keeps restart() from going ahead with one.
 * Folders are cached in members, and the pickers announce their changes themselves.
 */
#include "settings/DeveloperModel.h"

#include <QLocale>
#include <QVariantMap>

#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineOverrides.h"
#include "engine/link/EngineProcess.h"
#include "platform/FileWriter.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"
#include "settings/FolderChooser.h"
#include "settings/SettingsContext.h"
#include "settings/SlackConfig.h"

namespace velmo {

const QString DeveloperModel::waiting = QStringLiteral("검색 엔진이 준비되면 보여요");

// engineRoot_ is read once here; setContext() and watchDefaults() leave it alone, unlike
// checkout_, which is read again with each settings object.
DeveloperModel::DeveloperModel(QObject* parent)
    : QObject(parent), fetch_(new EngineConfigFetch(this)), engineRoot_(EngineProcess::root()) {
    connect(fetch_, &EngineConfigFetch::changed, this, [this] {
        emit configChanged();
        emit changed();
    });
    watchDefaults();
}

// ---- pure tables ---------------------------------------------------------------------

QString DeveloperModel::keyTitle(const QString& name) {
    const QString lower = name.toLower();
    if (lower == QLatin1String("openrouter"))
        return QStringLiteral("OpenRouter");
    if (lower == QLatin1String("brivana"))
        return QStringLiteral("Brivana");
    if (lower == QLatin1String("slack"))
        return QStringLiteral("Slack");
    return name;
}

// Matches case exactly, unlike keyTitle(). A state with no entry here passes through as raw text,
// so it still shows on the page.
QString DeveloperModel::keyState(const QString& state) {
    if (state == QLatin1String("ok"))
        return QStringLiteral("있음");
    if (state == QLatin1String("missing"))
        return QStringLiteral("없음");
    if (state == QLatin1String("refused"))
        return QStringLiteral("거절됨");
    if (state == QLatin1String("credit"))
        return QStringLiteral("잔액 부족");
    if (state == QLatin1String("keyring"))
        return QStringLiteral("키링 응답 없음");
    return state;
}

// Gives the shortest digits that read back as the same double, in fixed notation. Whole values
// gain a decimal: 1 becomes "1" and then "1.0", while 0.35 stays "0.35".
QString DeveloperModel::number(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

bool DeveloperModel::thresholdValid(const QString& text) { return EngineOverrides::threshold(text).valid; }

// The blocker comes first, so the threshold complaint appears only when nothing else holds the
// restart back. No value means the restart may go ahead.
std::optional<QString> DeveloperModel::restartMessage(const std::optional<QString>& blocker, bool thresholdsValid) {
    if (blocker)
        return blocker;
    if (!thresholdsValid)
        return QStringLiteral("기준값을 고쳐 주세요.");
    return std::nullopt;
}

// ---- context and services --------------------------------------------------------------

void DeveloperModel::setContext(SettingsContext* context) {
    if (context == context_)
        return;
    // The old context and its keeper may outlive this switch and would go on announcing changes
    // for a context the model no longer shows.
    for (const auto& c : std::as_const(watches_))
        disconnect(c);
    watches_.clear();
    context_ = context;
    if (context) {
        watches_ << connect(context, &SettingsContext::restartBlockerChanged, this, &DeveloperModel::changed);
        if (IndexKeeper* k = context->keeper())
            watches_ << connect(k, &IndexKeeper::infoChanged, this, &DeveloperModel::indexChanged);
    }
    fetch_->watch(context ? context->engine() : nullptr);
    // Needs the new context_ in place, as defaults() may resolve through it.
    watchDefaults();
    emit contextChanged();
    emit changed();
    emit indexChanged();
    emit foldersChanged();
}

void DeveloperModel::setDefaults(UserDefaults* defaults) {
    defaults_ = defaults;
    watchDefaults();
}

// Follows the settings object in force now and drops the one before. Writes to keys without the
// "dev." prefix are not passed on, so a stored value that the page must follow through changed()
// needs a key with it.
void DeveloperModel::watchDefaults() {
    if (defaultsWatch_)
        disconnect(defaultsWatch_);
    defaultsWatch_ = connect(&defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("dev.")))
            emit changed();
    });
    // The cached checkout came from the previous settings object, so it is read again, and both
    // signals go out although nothing was written.
    checkout_ = defaults().stringValue(Preferences::morlundRoot);
    emit changed();
    emit foldersChanged();
}

UserDefaults& DeveloperModel::defaults() const {
    if (defaults_)
        return *defaults_;
    return context_ ? context_->defaults() : UserDefaults::standard();
}

QString DeveloperModel::text(const QString& key) const { return defaults().stringValue(key).value_or(QString()); }

// An unset key differs from empty text here, so setting empty text on an unset key does write,
// though text() returns the same for both. Equal text is dropped without an announcement.
void DeveloperModel::setText(const QString& key, const QString& value) {
    if (defaults().stringValue(key) == value)
        return;
    defaults().set(key, value);  // announces the change
}

// ---- the engine's configuration ---------------------------------------------------------

QString DeveloperModel::modelsDesc() const {
    if (!config())
        return waiting;
    for (const QString& v : {sttModel(), answerModel(), ostrelModel()})
        if (!v.trimmed().isEmpty())
            return QStringLiteral("평가 숫자는 기본 조합 기준이에요.");
    return {};
}

QString DeveloperModel::sttNow() const { return config() ? QStringLiteral("지금: ") + config()->models.stt : QString(); }

QString DeveloperModel::answerNow() const {
    return config() ? QStringLiteral("지금: ") + config()->models.answer : QString();
}

// A loaded configuration without this model gets its own explanation, while no configuration at
// all gives an empty line.
QString DeveloperModel::ostrelNow() const {
    if (!config())
        return {};
    return config()->models.ostrel ? QStringLiteral("지금: ") + *config()->models.ostrel
                                   : QStringLiteral("키 파일이 없어서 쓰지 않아요");
}

QString DeveloperModel::ostrelPrompt() const { return config() ? config()->modelDefaults.ostrel.value_or(QString()) : QString(); }

// While the typed threshold is valid the line shows the configuration's value, not the typed one:
// with 0.4 typed and 0.35 in use it shows 0.35. An invalid one puts the allowed range there
// instead.
QString DeveloperModel::gateDesc() const {
    if (!config())
        return {};
    return gateValid() ? QStringLiteral("지금: ") + number(config()->thresholds.gate)
                       : QStringLiteral("0과 1 사이 숫자를 넣어 주세요");
}

QString DeveloperModel::showDesc() const {
    if (!config())
        return {};
    return showValid() ? QStringLiteral("지금: ") + number(config()->thresholds.show)
                       : QStringLiteral("0과 1 사이 숫자를 넣어 주세요");
}

QVariantList DeveloperModel::keys() const {
    QVariantList out;
    if (!config())
        return out;
    for (const EngineConfig::Key& k : config()->keys)
        out.append(QVariantMap{{QStringLiteral("name"), k.name},
                               {QStringLiteral("title"), keyTitle(k.name)},
                               {QStringLiteral("path"), k.path},
                               {QStringLiteral("state"), keyState(k.state)},
                               {QStringLiteral("ok"), k.state == QLatin1String("ok")}});
    return out;
}

// ---- stored values ---------------------------------------------------------------------

QString DeveloperModel::sttModel() const { return text(Preferences::devSttModel); }
void DeveloperModel::setSttModel(const QString& v) { setText(Preferences::devSttModel, v); }
QString DeveloperModel::answerModel() const { return text(Preferences::devAnswerModel); }
void DeveloperModel::setAnswerModel(const QString& v) { setText(Preferences::devAnswerModel, v); }
QString DeveloperModel::ostrelModel() const { return text(Preferences::devOstrelModel); }
void DeveloperModel::setOstrelModel(const QString& v) { setText(Preferences::devOstrelModel, v); }
QString DeveloperModel::gate() const { return text(Preferences::devGateThreshold); }
// Stored as typed, valid or not; gateDesc() and restartMessage() judge it later.
void DeveloperModel::setGate(const QString& v) { setText(Preferences::devGateThreshold, v); }
QString DeveloperModel::show() const { return text(Preferences::devShowThreshold); }
void DeveloperModel::setShow(const QString& v) { setText(Preferences::devShowThreshold, v); }

bool DeveloperModel::debugText() const { return defaults().boolValue(Preferences::devDebugText).value_or(false); }

// An unset flag counts as off, so turning it off then writes nothing.
void DeveloperModel::setDebugText(bool on) {
    if (debugText() == on)
        return;
    defaults().set(Preferences::devDebugText, on);
}

QString DeveloperModel::githubLogin() const {
    return defaults().stringValue(Preferences::devGithubLogin).value_or(QStringLiteral("gh"));
}

void DeveloperModel::setGithubLogin(const QString& login) {
    if (login == githubLogin())
        return;
    // Stored before the push starts, so the new choice is already in the settings when the keeper
    // runs.
    defaults().set(Preferences::devGithubLogin, login);
    // The push outlives the pane.
    QPointer<IndexKeeper> keeper = context_ ? context_->keeper() : nullptr;
    if (!keeper)
        return;
    spawnOnMain([keeper]() -> QCoro::Task<void> {
        if (keeper)
            co_await keeper->pushCredentials();
    });
}

QString DeveloperModel::githubLoginLabel() const {
    return githubLogin() == QLatin1String("velmo") ? QStringLiteral("Velmo 연결") : QStringLiteral("gh 로그인");
}

// ---- folders ---------------------------------------------------------------------------

QString DeveloperModel::engineRootText() const { return Paths::display(engineRoot_); }

QString DeveloperModel::checkoutText() const {
    return checkout_ ? Paths::display(*checkout_) : QStringLiteral("고르지 않았어요. 카드는 GitHub에서 열려요.");
}

// A missing context, keeper, report or figure counts as zero, which reads "0개".
QString DeveloperModel::symbolsMissing() const {
    qint64 n = 0;
    if (context_ && context_->keeper() && context_->keeper()->info())
        n = context_->keeper()->info()->symbolsMissing.value_or(0);
    return QString::number(n) + QStringLiteral("개");
}

// A cancelled or empty choice gives no value and leaves the setting as it was, so the callers
// change their cached folder and announce it only after a real pick.
std::optional<QString> DeveloperModel::pick(const QString& key, const QString& title, const QString& start) {
    const std::optional<QString> chosen = FolderChooser::choose(title, start);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    defaults().set(key, *chosen);
    return chosen;
}

void DeveloperModel::pickEngineRoot() {
    if (const auto chosen = pick(Preferences::engineRoot, QStringLiteral("엔진 폴더 고르기"), engineRoot_)) {
        engineRoot_ = *chosen;
        emit foldersChanged();
    }
}

void DeveloperModel::pickCheckout() {
    if (const auto chosen = pick(Preferences::morlundRoot, QStringLiteral("내 체크아웃 폴더 고르기"), checkout_.value_or(QString()))) {
        checkout_ = *chosen;
        emit foldersChanged();
    }
}

// ---- Slack and restart -----------------------------------------------------------------

void DeveloperModel::setSlackToken(const QString& token) {
    if (token == slackToken_)
        return;
    slackToken_ = token;
    emit slackChanged();
}

QString DeveloperModel::slackNoteText() const {
    return slackNote_.value_or(
        QStringLiteral("~/.config/slack/config.json에 저장해요. 슬랙은 --slack으로 만든 검색 데이터에만 들어가요."));
}

void DeveloperModel::saveToken() {
    if (!canSaveToken())
        return;
    // The file is read, merged and synced on the file writer's thread; the note tells the
    // outcome once the token is on the disk (or could not be put there).
    const QString saved = slackToken_;
    // The work function gets the path and token as arguments and touches no member, since it runs
    // on the writer's thread; members change in the completion callback. Comparing with saved
    // tells the written token from a newer one: if "a" is being written and "ab" is typed
    // meanwhile, "ab" is kept.
    FileWriter::shared().write(
        slackPath_.isEmpty() ? SlackConfig::path() : slackPath_, saved.toUtf8(),
        [](const QString& path, const QByteArray& token) { SlackConfig::save(QString::fromUtf8(token), path); }, this,
        [this, saved](const FileWriter::Outcome& outcome) {
            if (outcome.written()) {
                // A token typed since stays for its own save.
                if (slackToken_ == saved)
                    slackToken_.clear();
                slackNote_ = QStringLiteral("저장했어요. --slack으로 다시 만든 검색 데이터부터 써요.");
            } else {
                slackNote_ = QStringLiteral("저장하지 못했어요.");  // the typed token stays
            }
            emit slackChanged();
        });
}

// Without a context there is no blocker, so the thresholds alone decide the message; restart()
// tests the context itself.
std::optional<QString> DeveloperModel::restartMessage() const {
    return restartMessage(context_ ? context_->restartBlocker() : std::nullopt, gateValid() && showValid());
}

// The message is worked out again at the call, since a blocker may have appeared after the page
// last read it.
void DeveloperModel::restart() {
    if (context_ && !restartMessage())
        context_->restartEngine();
}

}  // namespace velmo
