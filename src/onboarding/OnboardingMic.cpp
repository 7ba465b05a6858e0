/*
 * Calls a model's method by name through Qt's meta-object; a null model is ignored without a log
 * line.
 */
#include "onboarding/OnboardingMic.h"

#include <QMetaObject>

#include "platform/Log.h"

namespace velmo::OnboardingMic {

namespace {
void call(QObject* model, const char* name) {
    if (!model)
        return;
    // The lookup wants the full signature, hence the "()": only a method callable without
    // arguments is found.
    if (model->metaObject()->indexOfMethod(QByteArray(name) + "()") < 0) {
        Log::info(QStringLiteral("onboarding: %1 is not available").arg(QLatin1String(name)));
        return;
    }
    QMetaObject::invokeMethod(model, name);
}
}  // namespace

void stopMeter(QObject* model) { call(model, "stopMeter"); }
void turnOnMic(QObject* model) { call(model, "turnOnMic"); }

}  // namespace velmo::OnboardingMic
