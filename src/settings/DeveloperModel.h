#pragma once
// The developer pane's model: the running engine's configuration (fetched when the pane
// appears and at every change of the engine's state), the stored overrides that apply at
// the next engine start, the folders, the GitHub login choice, the Slack token and the
// engine restart with the reason it waits.
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>
#include <qqmlintegration.h>

#include "settings/SettingsContext.h"

#include "settings/EngineConfigFetch.h"

namespace velmo {


class UserDefaults;

class DeveloperModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::SettingsContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The engine answered: the models, thresholds and key files show their rows.
    Q_PROPERTY(bool hasConfig READ hasConfig NOTIFY configChanged)
    // What the engine-dependent sections say until the engine answers.
    Q_PROPERTY(QString waiting READ waitingText CONSTANT)
    Q_PROPERTY(QString modelsDesc READ modelsDesc NOTIFY changed)
    Q_PROPERTY(QString sttNow READ sttNow NOTIFY configChanged)
    Q_PROPERTY(QString answerNow READ answerNow NOTIFY configChanged)
    Q_PROPERTY(QString ostrelNow READ ostrelNow NOTIFY configChanged)
    Q_PROPERTY(QString sttPrompt READ sttPrompt NOTIFY configChanged)
    Q_PROPERTY(QString answerPrompt READ answerPrompt NOTIFY configChanged)
    Q_PROPERTY(QString ostrelPrompt READ ostrelPrompt NOTIFY configChanged)
    Q_PROPERTY(QString gateDesc READ gateDesc NOTIFY changed)
    Q_PROPERTY(QString showDesc READ showDesc NOTIFY changed)
    Q_PROPERTY(bool gateValid READ gateValid NOTIFY changed)
    Q_PROPERTY(bool showValid READ showValid NOTIFY changed)
    Q_PROPERTY(QString gatePrompt READ gatePrompt NOTIFY configChanged)
    Q_PROPERTY(QString showPrompt READ showPrompt NOTIFY configChanged)
    // {name, title, path, state, ok} per key file, in the engine's order.
    Q_PROPERTY(QVariantList keys READ keys NOTIFY configChanged)
    // The stored values the fields and switches edit.
    Q_PROPERTY(QString sttModel READ sttModel WRITE setSttModel NOTIFY changed)
    Q_PROPERTY(QString answerModel READ answerModel WRITE setAnswerModel NOTIFY changed)
    Q_PROPERTY(QString ostrelModel READ ostrelModel WRITE setOstrelModel NOTIFY changed)
    Q_PROPERTY(QString gate READ gate WRITE setGate NOTIFY changed)
    Q_PROPERTY(QString show READ show WRITE setShow NOTIFY changed)
    Q_PROPERTY(bool debugText READ debugText WRITE setDebugText NOTIFY changed)
    Q_PROPERTY(QString githubLogin READ githubLogin WRITE setGithubLogin NOTIFY changed)
    Q_PROPERTY(QString githubLoginLabel READ githubLoginLabel NOTIFY changed)
    // The folders.
    Q_PROPERTY(QString engineRoot READ engineRootText NOTIFY foldersChanged)
    Q_PROPERTY(QString checkout READ checkoutText NOTIFY foldersChanged)
    Q_PROPERTY(QString symbolsMissing READ symbolsMissing NOTIFY indexChanged)
    // The Slack token.
    Q_PROPERTY(QString slackToken READ slackToken WRITE setSlackToken NOTIFY slackChanged)
    Q_PROPERTY(QString slackNote READ slackNoteText NOTIFY slackChanged)
    Q_PROPERTY(bool canSaveToken READ canSaveToken NOTIFY slackChanged)
    // Why the engine cannot restart now; empty when it can.
    Q_PROPERTY(QString restartMessage READ restartMessageText NOTIFY changed)

public:
    explicit DeveloperModel(QObject* parent = nullptr);

    static const QString waiting;
    QString waitingText() const { return waiting; }

    // ---- pure tables -------------------------------------------------------------------
    static QString keyTitle(const QString& name);
    static QString keyState(const QString& state);
    // The shortest text that reads back as the same number, always with a fraction.
    static QString number(double value);
    static bool thresholdValid(const QString& text);
    // The blocker wins; then an invalid threshold; else none.
    static std::optional<QString> restartMessage(const std::optional<QString>& blocker, bool thresholdsValid);

    SettingsContext* context() const { return context_; }
    void setContext(SettingsContext* context);
    const std::optional<EngineConfig>& config() const { return fetch_->config(); }
    bool hasConfig() const { return config().has_value(); }
    QString modelsDesc() const;
    QString sttNow() const;
    QString answerNow() const;
    QString ostrelNow() const;
    QString sttPrompt() const { return config() ? config()->modelDefaults.stt : QString(); }
    QString answerPrompt() const { return config() ? config()->modelDefaults.answer : QString(); }
    QString ostrelPrompt() const;
    QString gateDesc() const;
    QString showDesc() const;
    bool gateValid() const { return thresholdValid(gate()); }
    bool showValid() const { return thresholdValid(show()); }
    QString gatePrompt() const { return config() ? number(config()->thresholdDefaults.gate) : QString(); }
    QString showPrompt() const { return config() ? number(config()->thresholdDefaults.show) : QString(); }
    QVariantList keys() const;

    QString sttModel() const;
    void setSttModel(const QString& v);
    QString answerModel() const;
    void setAnswerModel(const QString& v);
    QString ostrelModel() const;
    void setOstrelModel(const QString& v);
    QString gate() const;
    void setGate(const QString& v);
    QString show() const;
    void setShow(const QString& v);
    bool debugText() const;
    void setDebugText(bool on);
    QString githubLogin() const;
    // A change stores the word and pushes the credentials to the engine once.
    void setGithubLogin(const QString& login);
    QString githubLoginLabel() const;

    QString engineRootText() const;
    QString checkoutText() const;
    QString symbolsMissing() const;

    QString slackToken() const { return slackToken_; }
    void setSlackToken(const QString& token);
    QString slackNoteText() const;
    bool canSaveToken() const { return !slackToken_.trimmed().isEmpty(); }

    std::optional<QString> restartMessage() const;
    QString restartMessageText() const { return restartMessage().value_or(QString()); }

    // "바꾸기" and "고르기": the folder chooser; a cancel changes nothing.
    Q_INVOKABLE void pickEngineRoot();
    Q_INVOKABLE void pickCheckout();
    // "저장": the token into the Slack configuration file, written on the process's file
    // writer; the note says saved, and the typed token goes, once it is on the disk.
    Q_INVOKABLE void saveToken();
    // "적용하고 엔진 다시 띄우기".
    Q_INVOKABLE void restart();

    // ---- replaceable services (C++) --------------------------------------------------
    void setDefaults(UserDefaults* defaults);
    // The Slack configuration file; ~/.config/slack/config.json by default.
    void setSlackPath(QString path) { slackPath_ = std::move(path); }

signals:
    void contextChanged();
    void configChanged();
    void changed();
    void foldersChanged();
    void indexChanged();
    void slackChanged();

private:
    UserDefaults& defaults() const;
    void watchDefaults();
    QString text(const QString& key) const;
    void setText(const QString& key, const QString& value);
    std::optional<QString> pick(const QString& key, const QString& title, const QString& start);

    QPointer<SettingsContext> context_;
    QList<QMetaObject::Connection> watches_;
    EngineConfigFetch* fetch_;
    QPointer<UserDefaults> defaults_;
    QMetaObject::Connection defaultsWatch_;
    QString engineRoot_;
    std::optional<QString> checkout_;
    QString slackToken_;
    std::optional<QString> slackNote_;
    QString slackPath_;
};

}  // namespace velmo
