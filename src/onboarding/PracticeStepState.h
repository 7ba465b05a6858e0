#pragma once
// What one practice step shows, read from the guide's model, its index keeper and the live
// meeting and decided by PracticeStepRules; the practice page binds to it. It also records
// a success: when the shown outcome turns into an answer (never on the first reading).
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <qqmlintegration.h>

#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingStep.h"

namespace velmo {

class PracticeStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::OnboardingModel* model READ model WRITE setModel NOTIFY modelChanged)
    // "ask" or "meeting".
    Q_PROPERTY(QString step READ stepName WRITE setStepName NOTIFY modelChanged)
    Q_PROPERTY(QString shown READ shown NOTIFY changed)
    Q_PROPERTY(QString mood READ mood NOTIFY changed)
    Q_PROPERTY(bool canGoOn READ canGoOn NOTIFY changed)
    Q_PROPERTY(bool aiKeyMissing READ aiKeyMissing NOTIFY changed)
    // The line under the title, which follows the missing key.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool noteShown READ noteShown NOTIFY changed)
    Q_PROPERTY(QString sampleNote READ sampleNote NOTIFY changed)
    // What the practice searches and sends with a source connected ("" for none).
    Q_PROPERTY(QString sourceNote READ sourceNote NOTIFY changed)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
    // {spinner, symbol, tone, text}
    Q_PROPERTY(QVariantMap status READ status NOTIFY changed)
    Q_PROPERTY(bool meetingRunning READ meetingRunning NOTIFY changed)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY changed)
    Q_PROPERTY(bool playEnabled READ playEnabled NOTIFY changed)
    Q_PROPERTY(QString meetingKey READ meetingKey NOTIFY changed)
    // What the main area shows: "signIn", "choosing", "questions", "meeting" or "" (the
    // meeting step before its line is known).
    Q_PROPERTY(QString area READ area NOTIFY changed)
    // The account is signed in but not yet approved (the sign-in prompt says so).
    Q_PROPERTY(bool awaitingApproval READ awaitingApproval NOTIFY changed)

public:
    explicit PracticeStepState(QObject* parent = nullptr);

    OnboardingModel* model() const { return model_; }
    void setModel(OnboardingModel* model);
    QString stepName() const { return OnboardingSteps::name(step_); }
    void setStepName(const QString& step);

    QString shown() const;
    QString mood() const;
    bool canGoOn() const;
    bool aiKeyMissing() const;
    QString subtitle() const;
    bool noteShown() const;
    QString sampleNote() const;
    QString sourceNote() const;
    QString waitingText() const;
    QVariantMap status() const;
    bool meetingRunning() const;
    QString playLabel() const;
    bool playEnabled() const;
    QString meetingKey() const;
    bool awaitingApproval() const;
    QString area() const;

    // "다시 확인" while the account awaits approval: the account is fetched again, then the
    // engine is asked about the AI key again.
    Q_INVOKABLE void recheckAccount();

signals:
    void modelChanged();
    void changed();

private:
    OnboardingModel::Practice shownValue() const;
    void watch();
    void refresh();

    QPointer<OnboardingModel> model_;
    OnboardingStep step_ = OnboardingStep::ask;
    QPointer<QObject> meeting_;
    std::optional<OnboardingModel::Practice> last_;
    QList<QMetaObject::Connection> watches_;
    QMetaObject::Connection meetingWatch_;
};

}  // namespace velmo
