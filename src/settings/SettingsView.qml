pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Account
import Velmo.Connectors
import Velmo.MeetingPage as MP
import Velmo.Settings

// The settings modal's content: the sidebar with the account and the four panes, and the
// page column with the pane's page or, over it, one detail page. Pages are made afresh
// each time they come into view; a new pane rises into place, a detail page comes from
// the right and the pane's page comes back from the left (plain fades under reduced
// motion).
Rectangle {
    id: root

    // The raw value of the pane shown ("account", "general", "ai", "connections",
    // "privacy", "developer"); the main window's selection owns it.
    property string pane: "account"
    property SettingsContext context
    property MP.MainSelection selection
    readonly property SettingsViewModel nav: navigation
    readonly property Item page: stack.currentItem
    readonly property Flickable pageColumn: flick

    color: Theme.paper

    SettingsViewModel {
        id: navigation
        pane: root.pane
        selection: root.selection
        onPaneChanged: root.showPage()
        onDetailChanged: root.showPage()
    }

    Component.onCompleted: {
        navigation.shown();
        showPage();
    }

    // Until the view's first turn is over, a page change (a detail opened together with
    // the view) shows at once.
    property bool settled: false
    Timer {
        running: true
        interval: 0
        onTriggered: root.settled = true
    }

    readonly property bool reduceMotion: Motion.reducesMotion
    readonly property themeAnimation enterMotion: Theme.pick(Theme.enter, root.reduceMotion)
    // Where the next page comes from.
    property real enterX: 0
    property real enterY: 0

    function pageFor(): Component {
        switch (navigation.detail) {
        case "licenses": return licensesPage;
        case "deleteMeetings": return deleteMeetingsPage;
        case "forgetPeople": return forgetPeoplePage;
        case "githubConnect": return githubConnectPage;
        case "githubRepo": return githubRepoPage;
        case "clearSearchData": return clearSearchDataPage;
        case "sentInfo": return sentInfoPage;
        }
        switch (navigation.pane) {
        case "general": return generalPage;
        case "ai": return aiPage;
        case "connections": return connectionsPage;
        case "privacy": return privacyPage;
        case "developer": return developerPage;
        }
        return accountPage;
    }

    function showPage() {
        const next = pageFor();
        if (stack.shownComponent === next && stack.currentItem)
            return;
        if (navigation.detail !== "") {
            enterX = 8;
            enterY = 0;
        } else if (navigation.returning) {
            enterX = -8;
            enterY = 0;
        } else {
            enterX = 0;
            enterY = 4;
        }
        if (reduceMotion) {
            enterX = 0;
            enterY = 0;
        }
        stack.shownComponent = next;
        if (stack.depth === 0)
            stack.push(next, {}, StackView.Immediate);
        else if (!settled)
            stack.replace(next, {}, StackView.Immediate);
        else
            stack.replace(next);
    }

    // ---- the sidebar ------------------------------------------------------------------
    Rectangle {
        id: sidebar
        objectName: "sidebar"
        width: 214
        height: root.height
        color: Theme.settingsSidebar

        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.hairline
        }

        // The one highlight that glides from row to row; none for a pane without a row.
        Rectangle {
            id: highlight
            objectName: "paneHighlight"
            readonly property int index: {
                for (let i = 0; i < navigation.rows.length; ++i)
                    if (navigation.rows[i].pane === navigation.pane)
                        return i;
                return -1;
            }
            readonly property themeAnimation glide: Theme.pick(Theme.glide, root.reduceMotion)
            visible: index >= 0
            x: 10
            y: index >= 0 && rowRepeater.count > index ? column.y + rowRepeater.itemAt(index).y : 0
            width: 194
            height: 30
            radius: 7
            color: SettingsStyle.selected

            Behavior on y {
                NumberAnimation {
                    duration: highlight.glide.duration
                    easing: highlight.glide.easing
                }
            }
        }

        Column {
            id: column
            x: 10
            width: 194
            spacing: 2

            Item {
                width: 1
                height: 16 - column.spacing
            }
            // The account block.
            Item {
                width: parent.width
                height: accountRow.implicitHeight + 14

                Row {
                    id: accountRow
                    x: 8
                    width: parent.width - 16
                    spacing: 9

                    Avatar {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 24
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: accountRow.width - 24 - accountRow.spacing

                        Text {
                            textFormat: Text.PlainText
                            objectName: "accountName"
                            width: parent.width
                            text: navigation.accountName
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                            color: Theme.ink
                            CutTip {}
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "accountLine"
                            width: parent.width
                            text: navigation.accountLine
                            elide: Text.ElideRight
                            font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                            color: Theme.ink3
                            CutTip {}
                        }
                    }
                }
            }
            Repeater {
                id: rowRepeater
                model: navigation.rows

                PressButton {
                    id: paneRow
                    required property var modelData
                    readonly property bool on: modelData.pane === navigation.pane
                    objectName: "paneRow-" + modelData.pane
                    width: column.width
                    onClicked: navigation.select(modelData.pane)

                    contentItem: Item {
                        implicitWidth: column.width
                        implicitHeight: 30

                        Row {
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 9

                            Item {
                                width: 18
                                height: 18
                                anchors.verticalCenter: parent.verticalCenter

                                SymbolImage {
                                    anchors.centerIn: parent
                                    name: paneRow.modelData.symbol
                                    pixelSize: 13 * TextScale.scale
                                    color: paneRow.on ? Theme.ink : Theme.ink2
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "paneLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: paneRow.modelData.label
                                font: ScaledFont.font(13.5, paneRow.on ? Font.Medium : Font.Normal, ScaledFont.Default,
                                                      false, TextScale.scale)
                                color: paneRow.on ? Theme.ink : Theme.ink2
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- the page column --------------------------------------------------------------
    Flickable {
        id: flick
        objectName: "pageColumn"
        x: sidebar.width
        width: root.width - sidebar.width
        height: root.height
        clip: true
        contentWidth: width
        contentHeight: stack.height + 34 + 30
        boundsBehavior: Flickable.StopAtBounds

        StackView {
            id: stack
            // The component of the page shown, to tell a new page from the same one.
            property Component shownComponent

            x: 48
            y: 34
            width: Math.min(640, flick.width) - 96
            height: currentItem ? currentItem.implicitHeight : 0

            // A new page fades in from its offset; the old one fades out quickly.
            replaceEnter: Transition {
                ParallelAnimation {
                    NumberAnimation {
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: root.enterMotion.duration
                        easing: root.enterMotion.easing
                    }
                    NumberAnimation {
                        property: "x"
                        from: root.enterX
                        to: 0
                        duration: root.enterMotion.duration
                        easing: root.enterMotion.easing
                    }
                    NumberAnimation {
                        property: "y"
                        from: root.enterY
                        to: 0
                        duration: root.enterMotion.duration
                        easing: root.enterMotion.easing
                    }
                }
            }
            replaceExit: Transition {
                NumberAnimation {
                    property: "opacity"
                    from: 1
                    to: 0
                    duration: Theme.swap.duration
                    easing: Theme.swap.easing
                }
            }
        }
    }

    // ---- the pages ----------------------------------------------------------------------
    Component {
        id: accountPage
        AccountPane {
            context: root.context
            figures: navigation.month(root.context)
        }
    }
    Component {
        id: generalPage
        GeneralPage {
            context: root.context
            onShowLicenses: navigation.open("licenses")
        }
    }
    Component {
        id: aiPage
        AIPage {
            context: root.context
        }
    }
    Component {
        id: connectionsPage
        ConnectionsPage {
            context: root.context
            onOpen: detail => navigation.open(detail)
        }
    }
    Component {
        id: privacyPage
        PrivacyPage {
            context: root.context
            onShowDelete: navigation.open("deleteMeetings")
            onShowForgetPeople: navigation.open("forgetPeople")
            onShowSent: navigation.open("sentInfo")
        }
    }
    Component {
        id: developerPage
        DeveloperPage {
            context: root.context
        }
    }
    Component {
        id: licensesPage
        LicensesPage {
            onBack: navigation.back()
        }
    }
    Component {
        id: deleteMeetingsPage
        DeleteMeetingsPage {
            context: root.context
            selection: root.selection
            onBack: navigation.back()
        }
    }
    Component {
        id: forgetPeoplePage
        ForgetPeoplePage {
            context: root.context
            onBack: navigation.back()
        }
    }
    Component {
        id: githubConnectPage
        GitHubConnectPage {
            model: GitHubConnectModel {
                keeper: root.context ? root.context.keeperObject : null
            }
            onBack: navigation.back()
            onConnected: navigation.open("githubRepo")
        }
    }
    Component {
        id: githubRepoPage
        RepoPickerPage {
            model: RepoPickerModel {
                keeper: root.context ? root.context.keeperObject : null
                meeting: root.context ? root.context.meetingObject : null
                engine: root.context ? root.context.engineObject : null
                canReconnect: true
            }
            onBack: navigation.back()
            onReconnect: navigation.open("githubConnect")
        }
    }
    Component {
        id: clearSearchDataPage
        ClearSearchDataPage {
            context: root.context
            onBack: navigation.back()
        }
    }
    Component {
        id: sentInfoPage
        SentInfoPage {
            context: root.context
            onBack: navigation.back()
        }
    }
}
