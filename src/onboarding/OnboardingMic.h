#pragma once
// The guide's two microphone calls that its window and its done step make: stop the level
// meter when the window closes, and ask for the microphone when an open task is fixed.
// Both reach the model by name, so that the pages build before the listening operations
// join the model; a model without them does nothing and says so in the log.
#include <QObject>

namespace velmo::OnboardingMic {

void stopMeter(QObject* model);
void turnOnMic(QObject* model);

}  // namespace velmo::OnboardingMic
