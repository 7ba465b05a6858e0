pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.Account
import Velmo.MeetingPage
import Velmo.Settings
import Velmo.MainWindow

// The main window's content: the sidebar beside the page in a wide window, the compact
// bar above it in a narrow one (with the list as a dropdown), the modals over everything
// and the text-size badge in the bottom corner. Every decision is the model's.
Item {
    id: root

    property MainViewModel main
    // The window's selection and the settings pages' models (the ones `main` was made with).
    property MainSelection selection
    property SettingsContext settingsContext

    readonly property bool compact: main ? main.compact : false
    readonly property real sidebarWidth: main && !compact && !main.sidebarHidden ? main.sidebarWidth : 0

    focus: true
    onWidthChanged: if (main) main.size = Qt.size(width, height)
    onHeightChanged: if (main) main.size = Qt.size(width, height)
    Component.onCompleted: if (main) main.size = Qt.size(width, height)

    Rectangle {
        anchors.fill: parent
        color: Theme.paper
    }

    // ---- keyboard ----------------------------------------------------------------------
    // The window's Ctrl keys (text size, settings, search, quit) and Escape (an open popup
    // first, then the settings, the sign-in and the dropdown, in that order) are taken by
    // the window itself before the focused item sees them.

    // ---- wide layout -------------------------------------------------------------------
    // Content that comes and goes is made by a Repeater of one.
    Item {
        x: 0
        y: 0
        width: root.sidebarWidth
        height: root.height
        Repeater {
            objectName: "sidebar"
            model: !root.compact && !root.main.sidebarHidden ? 1 : 0
            Rectangle {
            anchors.fill: parent
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.03)
            Sidebar {
                objectName: "wideSidebar"
                anchors.fill: parent
                anchors.topMargin: 52
                list: root.main.list
                selection: root.selection
                footer: root.main.footer
                update: root.main.update
                compact: false
            }
            }
        }
    }

    // ---- page area ---------------------------------------------------------------------
    Item {
        id: pageArea
        objectName: "pageArea"
        x: root.sidebarWidth
        y: root.compact ? 52 : 0
        width: root.width - x
        height: root.height - y
        clip: true

        readonly property string shownId: root.main && root.main.page === "meeting" && root.main.pageHeld
                                          ? root.main.pageId : ""

        // A new meeting gets a page with fresh view state.
        Repeater {
            objectName: "meetingLoader"
            model: pageArea.shownId !== "" ? [pageArea.shownId] : []
            Item {
                id: host
                required property string modelData
                anchors.fill: parent
                Component.onCompleted: root.main.preparePage(pageModel)
                MeetingPage {
                    objectName: "meetingPage"
                    anchors.fill: parent
                    page: pageModel
                }
                // Declared after the page so that its bindings are in place before the
                // page's first read them (the later object's bindings are set first).
                MeetingPageModel {
                    id: pageModel
                    meetingId: host.modelData
                    live: root.main.pageLive
                    warning: root.main.warning
                    ids: root.main.ids
                    running: root.main.pageRunning
                }
            }
        }
        Repeater {
            objectName: "collectedLoader"
            model: root.main !== null && root.main.page === "collected" && root.main.collected !== null ? 1 : 0
            CollectedPageView {
                anchors.fill: parent
                page: root.main.collected
            }
        }
        Repeater {
            objectName: "emptyLoader"
            model: root.main !== null && root.main.page === "empty" ? 1 : 0
            EmptyMain {
                anchors.fill: parent
                main: root.main
            }
        }
    }

    // The handle straddles the sidebar's trailing edge, its line on the edge.
    ResizeHandle {
        id: handle
        objectName: "resizeHandle"
        visible: !root.compact && (!root.main.sidebarHidden || root.main.dragging)
        x: root.sidebarWidth - handle.edge
        height: root.height
        main: root.main
        z: 2
    }

    HiddenSidebarBar {
        objectName: "hiddenBar"
        visible: !root.compact && root.main.sidebarHidden
        main: root.main
    }

    // ---- compact layout ----------------------------------------------------------------
    CompactBar {
        id: compactBar
        objectName: "compactBar"
        visible: root.compact
        width: root.width
        z: 1
        title: root.main.currentTitle
        open: root.main.listOpen
        running: root.main.running
        startBlocker: root.main.startBlocker
        attention: root.main.attention
        onToggle: root.main.toggleList()
        onStart: root.main.start()
        onSettings: root.main.openAccountSettings()
    }

    Item {
        y: 52
        width: root.width
        height: root.height - 52
        z: 3
        Repeater {
        objectName: "dropdown"
        model: root.compact && root.main.listOpen ? 1 : 0
        Item {
            anchors.fill: parent
            MouseArea {
                objectName: "dropdownBackdrop"
                // It holds the pointer's hover too: nothing under it counts itself hovered.
                hoverEnabled: true
                anchors.fill: parent
                onClicked: root.main.closeList()
                // The page under it does not scroll while the list is open.
                onWheel: wheel => wheel.accepted = true
                Rectangle {
                    anchors.fill: parent
                    color: Qt.rgba(0, 0, 0, 0.06)
                }
            }
            SoftShadow {
                x: box.x
                y: box.y
                width: box.width
                height: box.height
                radius: 12
                blur: 24
                offsetY: 10
            }
            Rectangle {
                id: box
                objectName: "dropdownList"
                x: 12
                y: 6
                width: root.main.dropdownList.width
                height: root.main.dropdownList.height
                radius: 12
                color: Theme.paper
                border.width: 1
                border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
                clip: true
                // The same list and footer rows as the sidebar's, without its start bar
                // and account.
                Sidebar {
                    objectName: "compactSidebar"
                    anchors.fill: parent
                    list: root.main.list
                    selection: root.selection
                    footer: root.main.footer
                    update: root.main.update
                    compact: true
                }
            }
        }
        }
    }

    // ---- modals ------------------------------------------------------------------------
    Item {
        anchors.fill: parent
        z: 10
        Repeater {
        objectName: "settingsModal"
        model: root.main !== null && root.main.settingsPane !== "" ? 1 : 0
        Item {
            anchors.fill: parent
            MouseArea {
                objectName: "settingsScrim"
                // It holds the pointer's hover too: nothing under it counts itself hovered.
                hoverEnabled: true
                anchors.fill: parent
                onClicked: root.main.closeSettings()
                // Wheel turns stop here too: the page under the modal keeps its place,
                // also when the settings page has scrolled to its end.
                onWheel: wheel => wheel.accepted = true
                Rectangle {
                    anchors.fill: parent
                    color: Theme.scrim
                }
            }
            SoftShadow {
                x: panel.x
                y: panel.y
                width: panel.width
                height: panel.height
                radius: 12
            }
            Rectangle {
                id: panel
                objectName: "settingsPanel"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 10
                width: root.main.settingsPanel.width
                height: root.main.settingsPanel.height
                radius: 12
                color: Theme.paper
                clip: true
                // Clicks and wheel turns on the panel stay on it.
                MouseArea {
                    anchors.fill: parent
                    onWheel: wheel => wheel.accepted = true
                }
                // Made from its file rather than by its type, so that the settings'
                // views are read when the settings first open, not with every window.
                Loader {
                    id: settingsView
                    objectName: "settingsView"
                    anchors.fill: parent
                    Component.onCompleted: setSource("../Settings/SettingsView.qml", {
                        "pane": root.main.settingsPane,
                        "context": root.settingsContext,
                        "selection": root.selection
                    })
                    Binding {
                        target: settingsView.item
                        property: "pane"
                        value: root.main.settingsPane
                    }
                }
            }
        }
        }
    }

    Item {
        anchors.fill: parent
        z: 11
        Repeater {
        objectName: "signInModal"
        model: root.main !== null && root.main.signInShows ? 1 : 0
        Item {
            anchors.fill: parent
            MouseArea {
                objectName: "signInScrim"
                // It holds the pointer's hover too: nothing under it counts itself hovered.
                hoverEnabled: true
                anchors.fill: parent
                onClicked: root.main.signInScrim()
                onWheel: wheel => wheel.accepted = true
                Rectangle {
                    anchors.fill: parent
                    color: Theme.scrim
                }
            }
            // Made from its file, as the settings are: read when it first shows.
            Loader {
                id: signInSheet
                anchors.centerIn: parent
                Component.onCompleted: setSource("../Account/SignInSheet.qml", {
                    "objectName": "signInSheet",
                    "ask": root.main.signInAsk
                })
                Binding {
                    target: signInSheet.item
                    property: "ask"
                    value: root.main.signInAsk
                }
                Connections {
                    target: signInSheet.item
                    ignoreUnknownSignals: true
                    function onDone(signedIn: bool) { root.main.signInDone(signedIn) }
                }
            }
        }
        }
    }

    TextSizeBadge {
        objectName: "textSizeBadge"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        z: 12
        shown: root.main !== null && root.main.badge
        text: root.main ? root.main.badgeText : ""
    }
}
