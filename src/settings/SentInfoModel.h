#pragma once
// What the sent-information page says about this build: where the AI's share of a meeting
// goes (through Velmo's relay, or straight to the AI service of the user's own key, named by
// its address), what an answer request carries (as many passages and conversation lines as
// the meeting sends), whether utterances are judged by a service at all (only when the
// engine has one), and whether usage statistics are sent at all (only with an analytics
// service in the bundle information).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>
#include <qqmlintegration.h>

#include "settings/SettingsContext.h"

namespace velmo {

class EngineConfigFetch;
struct EngineConfig;

class SentInfoModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::SettingsContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The AI section's description.
    Q_PROPERTY(QString aiDesc READ aiDesc NOTIFY changed)
    // The rows of an answer request: the passages, then the conversation lines.
    Q_PROPERTY(QString answerTitle READ answerTitle CONSTANT)
    Q_PROPERTY(QString answerDesc READ answerDesc CONSTANT)
    Q_PROPERTY(QString talkTitle READ talkTitle CONSTANT)
    Q_PROPERTY(QString talkDesc READ talkDesc CONSTANT)
    // Whether the row of judging utterances shows: the engine reports a service that judges.
    Q_PROPERTY(bool judging READ judging NOTIFY changed)
    // The row of the guide's practice: what it searches and what it sends, and when.
    Q_PROPERTY(QString practiceTitle READ practiceTitle CONSTANT)
    Q_PROPERTY(QString practiceDesc READ practiceDesc CONSTANT)
    // Whether the usage-statistics section shows.
    Q_PROPERTY(bool statistics READ statistics NOTIFY changed)
    // The usage-statistics rows, one {title, desc} per kind the batches carry
    // (AnalyticsKinds, which the events' own tests hold to the catalogue).
    Q_PROPERTY(QVariantList statisticsRows READ statisticsRows CONSTANT)
public:
    explicit SentInfoModel(QObject* parent = nullptr);

    SettingsContext* context() const { return context_; }
    // Follows the context's engine: its configuration says whether a service judges.
    void setContext(SettingsContext* context);

    QString aiDesc() const;
    bool judging() const;
    bool statistics() const;
    static QString answerTitle();
    static QString answerDesc();
    static QString talkTitle();
    static QString talkDesc();
    static QString practiceTitle();
    static QString practiceDesc();
    static QVariantList statisticsRows();

    // Whether the engine's configuration (none while unknown) names a model that judges
    // utterances: the engine names one only when it has a service to ask.
    static bool judgingIn(const std::optional<EngineConfig>& config);

    // The AI section's words: through the relay, or straight to `service`, or nothing sent
    // when `service` cannot carry the key.
    static QString aiDescFor(bool viaRelay, const QString& service);
    // Whether the AI goes through the relay: one is named and the engine has no key of the
    // user's to use instead (the engine takes a stored key of the user's first; a key not
    // read yet counts as none).
    static bool viaRelay(bool relayNamed, bool ownKeyStored);

signals:
    void contextChanged();
    void changed();

private:
    QPointer<SettingsContext> context_;
    EngineConfigFetch* fetch_;
};

}  // namespace velmo
