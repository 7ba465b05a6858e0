#pragma once
// The outside conditions the guide decides on, taken afresh for every decision.
#include "audio/capture/CallAudioState.h"

namespace velmo {

struct OnboardingFacts {
    bool connectedSource = false;  // a source whose content the engine has reported on
    bool accountStepShown = true;
    bool signedIn = false;
    bool signInOffered = true;  // this build has an account server
    // Without an account server the AI is reached with the user's own key: the engine
    // reported it missing or refused, or its credit spent.
    bool aiKeyMissing = false;
    // ... and of those, the service refused the key.
    bool aiKeyRefused = false;
    // ... or the service wants payment for requests with it (its credit is spent).
    bool aiKeyCredit = false;
    // ... or the AI service's address cannot carry it, whatever the key.
    bool aiKeyAddress = false;
    bool notionConnected = false;
    bool linearConnected = false;
    bool gdriveConnected = false;
    bool micAuthorized = false;
    bool micConnected = false;  // the default input is a real microphone
    CallAudioState callAudio = CallAudioState::unknown;
    bool practicePossible = false;

    bool operator==(const OnboardingFacts&) const = default;
};

}  // namespace velmo
