import QtQuick
import QtQuick.Controls.Basic
import Velmo.Connectors
import Velmo.Onboarding

// The sources step's repository page: the connector's own picker in a scroll view. It
// goes back by itself once the user confirms a repository.
ScrollView {
    id: root

    required property OnboardingPages pages

    objectName: "reposPage"
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    RepoPickerPage {
        x: 32
        width: root.availableWidth - 64
        model: RepoPickerModel {
            keeper: root.pages.keeper
            meeting: root.pages.meeting
            engine: root.pages.engine
            canReconnect: true
        }
        onBack: root.pages.showPage("tools")
        onReconnect: root.pages.showPage("github")
    }
}
