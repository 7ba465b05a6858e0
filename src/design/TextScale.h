#pragma once
// The user's text size for the main window: eight steps from 85 % to 160 %. The stored
// choice lives in user defaults under "textScale"; whatever is stored, the window draws at
// the nearest step. QML reads the current step as TextScale.scale.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <array>

namespace velmo {

class UserDefaults;
}  // namespace velmo
class QQmlEngine;
class QJSEngine;
namespace velmo {

class TextScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(QString label READ label NOTIFY scaleChanged)
    Q_PROPERTY(QList<double> steps READ stepList CONSTANT)
public:
    static constexpr std::array<double, 8> steps{0.85, 0.9, 1.0, 1.1, 1.2, 1.3, 1.45, 1.6};
    static inline const QString key = QStringLiteral("textScale");

    // The step nearest to x; ties keep the lower step.
    static double nearest(double x);
    // The nearest step as a label: "85%" … "160%".
    static QString percent(double x);
    // The next step up or down from the step nearest to x; the ends do not wrap.
    static double larger(double x);
    static double smaller(double x);
    // The stored value, 1.0 when missing or not a number.
    static double stored(const UserDefaults& defaults);

    // Follows "textScale" in `defaults` (the standard store when null). No default for
    // `defaults`: QML would otherwise build its own instance per engine, which a change of
    // store through follow() never reaches (Qt 6.4 prefers the constructor to create()).
    explicit TextScale(UserDefaults* defaults, QObject* parent = nullptr);
    // The one instance every QML engine shares.
    static TextScale* create(QQmlEngine*, QJSEngine*);

    // Follows another store from now on (the standard store when null).
    void follow(UserDefaults* defaults);

    double scale() const { return scale_; }
    QString label() const { return percent(scale_); }
    static QList<double> stepList() { return {steps.begin(), steps.end()}; }

    Q_INVOKABLE double nearestStep(double x) const { return nearest(x); }
    Q_INVOKABLE QString percentLabel(double x) const { return percent(x); }
    Q_INVOKABLE double largerStep(double x) const { return larger(x); }
    Q_INVOKABLE double smallerStep(double x) const { return smaller(x); }

signals:
    void scaleChanged();

private:
    void refresh();

    QPointer<UserDefaults> defaults_;
    double scale_ = 1.0;
};

}  // namespace velmo
