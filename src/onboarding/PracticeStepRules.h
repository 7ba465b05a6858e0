#pragma once
// The practice steps' decisions over plain values: which outcome the step shows, the
// title's mood, whether "계속" may be pressed, the sample note, the status line, the marks
// of the question rows, the play button's label, the key cap and the fixed texts. The
// views bind to the QML forms, which take the model's names ("ask", "answered", …).
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "design/eyes/EyeRig.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingStep.h"

namespace velmo {

// One status line under the practice: a spinner or a symbol (with its colour: "live" or
// "ink3"), and the text; all empty when nothing shows.
struct PracticeStatus {
    bool spinner = false;
    QString symbol;
    QString tone;
    QString text;
    bool operator==(const PracticeStatus&) const = default;
    // {spinner, symbol, tone, text}, the QML form.
    QVariantMap toMap() const;
};

class PracticeStepRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Practice = OnboardingModel::Practice;
    using QObject::QObject;

    // The mark at the right of a question row.
    enum class RowMark { arrow, spinner, done, question };

    // A success stays shown when a later attempt of the same step finds nothing.
    static Practice shown(Practice latest, const std::optional<Practice>& practiced);
    static EyeMood mood(Practice shown);
    static bool canGoOn(Practice shown, const std::optional<bool>& aiKeyMissing);
    static bool noteShown(bool connectedSource, const std::optional<bool>& sampleReady);
    static QString sampleNote(bool firstSync);
    static QString waitingText(bool syncRunning);
    static PracticeStatus status(OnboardingStep step, Practice shown, bool meetingRunning);
    static RowMark rowMark(bool picked, Practice shown);
    static QString playLabel(bool meetingRunning, bool speaking, Practice shown);
    // The text whose change makes the practice meeting be prepared again.
    static QString meetingKey(const std::optional<QString>& spoken, const std::optional<bool>& aiKeyMissing);
    // Whether a change of the shown outcome is recorded: only a change to a success.
    static bool records(Practice before, Practice after) {
        return before != after && (after == Practice::answered || after == Practice::near);
    }
    static QString keycap(OnboardingStep step);
    static QString hint(OnboardingStep step);
    static QString title(OnboardingStep step);
    // The line under the title. While the AI cannot be used the page shows the key's (or
    // the sign-in's) prompt in place of the questions and the spoken line, so the line says
    // what that prompt brings instead of asking for presses on buttons that are not there.
    // While the AI service's address is the trouble (`address`), the line names the address
    // as what to change, not the key.
    static QString subtitle(OnboardingStep step, bool aiKeyMissing = false, bool signInOffered = false,
                            bool address = false);
    // What the practice searches and sends when its examples come from the user's own
    // sources (`connectedSource`, no sample note shown): the examples were chosen there, and
    // the spoken line's answer is prepared ahead, as the step opens, by sending its question
    // and passages of the user's documents to the AI service. "" otherwise, and while no
    // usable key lets anything be sent.
    static QString sourceNote(bool connectedSource, bool sampleNoteShown, bool aiKeyMissing);

    static std::optional<Practice> practiceNamed(const QString& name);
    static QString rowMarkName(RowMark mark);

    // QML forms. `practiced` empty: nothing recorded; `aiKey` "missing", "ok" or
    // anything else for not known yet; `step` "ask" or "meeting".
    Q_INVOKABLE static QString shownFor(const QString& latest, const QString& practiced);
    Q_INVOKABLE static QString moodFor(const QString& shown);
    Q_INVOKABLE static bool canGoOnFor(const QString& shown, const QString& aiKey);
    Q_INVOKABLE static QString sampleNoteFor(bool firstSync) { return sampleNote(firstSync); }
    Q_INVOKABLE static QString waitingTextFor(bool syncRunning) { return waitingText(syncRunning); }
    // {spinner, symbol, tone, text}
    Q_INVOKABLE static QVariantMap statusFor(const QString& step, const QString& shown, bool meetingRunning);
    Q_INVOKABLE static QString rowMarkFor(bool picked, const QString& shown);
    Q_INVOKABLE static QString playLabelFor(bool meetingRunning, bool speaking, const QString& shown);
    Q_INVOKABLE static QString meetingKeyFor(const QString& spoken, const QString& aiKey);
    Q_INVOKABLE static bool recordsFor(const QString& before, const QString& after);
    Q_INVOKABLE static QString keycapFor(const QString& step) { return keycap(stepOf(step)); }
    Q_INVOKABLE static QString hintFor(const QString& step) { return hint(stepOf(step)); }
    Q_INVOKABLE static QString titleFor(const QString& step) { return title(stepOf(step)); }
    Q_INVOKABLE static QString subtitleFor(const QString& step) { return subtitle(stepOf(step)); }

private:
    static std::optional<bool> aiKeyMissing(const QString& aiKey);
    static OnboardingStep stepOf(const QString& step);
    static Practice practice(const QString& name) { return practiceNamed(name).value_or(Practice::waiting); }
};

}  // namespace velmo
