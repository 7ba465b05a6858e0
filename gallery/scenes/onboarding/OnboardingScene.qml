import QtQuick
import Velmo.Onboarding

// The guide's page as its window shows it.
OnboardingView {
}
