import QtQuick
import QtQuick.Controls.Basic
import Velmo.Connectors
import Velmo.Onboarding

// The sources step's GitHub connect page: the connector's own page in a scroll view.
ScrollView {
    id: root

    required property OnboardingPages pages

    objectName: "githubPage"
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    GitHubConnectPage {
        x: 32
        width: root.availableWidth - 64
        model: GitHubConnectModel {
            keeper: root.pages.keeper
        }
        onBack: root.pages.showPage("tools")
        onConnected: root.pages.showPage("repos")
    }
}
