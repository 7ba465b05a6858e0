import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage
import Velmo.MainWindow

// The sidebar's search row and its lazily drawn list. Rows and headers that fail the
// search stay in the list at zero height; one highlight slides to the selected row.
Item {
    id: root

    required property MeetingListModel list
    required property MainSelection selection

    function focusSearch() { search.forceActiveFocus() }
    // A row's context menu (its meeting and the pin item's text), at a point of the row.
    function openRowMenu(row: Item, meetingId: string, label: string, x: real, y: real) {
        pinMenu.meetingId = meetingId
        pinMenu.label = label
        pinMenu.popup(root.mapFromItem(row, x, y))
    }

    // The window's Ctrl+K.
    Connections {
        target: root.list
        function onSearchAsked() { root.focusSearch() }
    }

    // A row's context menu: its one item pins or unpins the meeting.
    KitMenu {
        id: pinMenu
        objectName: "pinMenu"
        property string meetingId
        property string label
        KitMenuItem {
            objectName: "pinMenuItem"
            text: pinMenu.label
            onTriggered: root.list.togglePin(pinMenu.meetingId)
        }
    }

    Rectangle {
        id: searchRow
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 12; rightMargin: 12 }
        height: 30
        radius: 8
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.045)
        Row {
            anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
            spacing: 7
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "magnifyingglass"
                pixelSize: 12 * TextScale.scale
                weight: Font.Medium
                color: Theme.ink3
            }
            KitTextField {
                id: search
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 19 - (hint.visible ? hint.width + 7 : 0)
                background: null
                padding: 0
                placeholderText: root.list ? root.list.placeholder : ""
                placeholderTextColor: Theme.ink3
                color: Theme.ink
                text: root.selection ? root.selection.query : ""
                font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                onTextEdited: root.selection.query = text
            }
            Text {
                id: hint
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: root.selection !== null && root.selection.query === "" && !search.activeFocus
                text: root.list ? root.list.searchHint : ""
                font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink4
            }
        }
    }

    ListView {
        id: listView
        objectName: "meetingListView"
        anchors { left: parent.left; right: parent.right; top: searchRow.bottom; bottom: parent.bottom; topMargin: 8 }
        leftMargin: 8
        rightMargin: 8
        bottomMargin: 12
        clip: true
        spacing: 2
        model: root.list
        currentIndex: root.list ? root.list.selectedIndex() : -1
        highlightFollowsCurrentItem: true
        highlightMoveDuration: 250
        highlightResizeDuration: 0
        highlight: Rectangle {
            radius: 8
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.065)
        }
        // The model is rebuilt whole when rows come, go, fold or unfold, and a ListView
        // goes back to its top on such a reset: the list stays where the user left it
        // (a header unfolded at the bottom stays under the pointer). A new search text
        // shows its matches from the top.
        property real keptY: 0
        property string searched  // the search text the list was last built for
        Connections {
            target: root.list
            function onModelAboutToBeReset() { listView.keptY = listView.contentY }
            function onRebuilt() {
                listView.currentIndex = root.list.selectedIndex()
                const query = root.selection ? root.selection.query : ""
                if (query !== listView.searched) {
                    listView.searched = query
                    listView.positionViewAtBeginning()
                } else {
                    listView.contentY = listView.keptY
                    listView.returnToBounds()
                }
            }
            function onRevealRow(index) { listView.positionViewAtIndex(index, ListView.Contain) }
        }
        // A search text that left the rows as they were (no reset) is the list's all the
        // same. Noted on the next turn: this handler runs before the model's own rebuild.
        Timer {
            id: noteSearch
            interval: 0
            onTriggered: listView.searched = root.selection ? root.selection.query : ""
        }
        Connections {
            target: root.selection
            function onQueryChanged() { noteSearch.restart() }
        }
        // A list made later (the window, the dropdown) opens where the last one was left,
        // else on the selected row.
        property bool placed: false
        Component.onCompleted: {
            searched = root.selection ? root.selection.query : ""
            const kept = root.list ? root.list.scroll : 0
            if (kept !== 0)
                contentY = kept
            else if (currentIndex >= 0)
                positionViewAtIndex(currentIndex, ListView.Contain)
            placed = true
        }
        onContentYChanged: if (placed && root.list) root.list.scroll = contentY

        delegate: Item {
            id: cell
            required property int index
            required property string kind
            required property string title
            required property var count
            required property bool open
            required property bool first
            required property string sideView
            required property string meetingId
            required property bool full
            required property bool glide
            required property bool live
            required property bool selected
            required property bool collapsed
            required property string date
            required property string meta
            required property string line
            required property string pinLabel
            required property bool warn
            required property bool writing
            required property bool paused
            required property string heading

            width: ListView.view ? ListView.view.width - 16 : 0
            height: cell.collapsed ? 0 : body.implicitHeight
            opacity: cell.collapsed ? 0 : 1
            clip: true
            enabled: !cell.collapsed

            MouseArea {
                id: hover
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (cell.kind === "row" && mouse.button === Qt.RightButton)
                        root.openRowMenu(cell, cell.meetingId, cell.pinLabel, mouse.x, mouse.y)
                    else if (cell.kind === "row")
                        root.list.open(cell.meetingId)
                    else if (cell.kind === "sideView")
                        root.list.openView(cell.sideView)
                    else if (cell.kind === "foldHeader")
                        root.list.toggleFold(cell.title)
                    else if (cell.kind === "pinHeader")
                        root.list.togglePins()
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                // The gliding selection is the list's highlight; a selection drawn in place
                // (a pinned row) and the hover are drawn here.
                visible: (cell.kind === "row" || cell.kind === "sideView" || cell.kind === "foldHeader" || cell.kind === "pinHeader")
                         && ((cell.selected && !cell.glide) || (hover.containsMouse && !cell.selected))
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, cell.selected ? 0.065 : 0.035)
            }

            Column {
                id: body
                width: parent.width
                topPadding: cell.kind === "header" ? 14 : (cell.kind === "empty" ? 14 : (cell.first ? 10 : (cell.kind === "pinHeader" ? 8 : 0)))
                bottomPadding: cell.kind === "header" ? 4 : 0

                Text {  // group header and the empty line
                    textFormat: Text.PlainText
                    visible: cell.kind === "header" || cell.kind === "empty"
                    x: 10
                    text: cell.title
                    font: ScaledFont.font(cell.kind === "header" ? 11.5 : 12.5, cell.kind === "header" ? Font.DemiBold : Font.Normal,
                                          ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                }
                Item {  // fold header, pinned header and side-view row
                    visible: cell.kind === "foldHeader" || cell.kind === "pinHeader" || cell.kind === "sideView"
                    width: parent.width
                    height: cell.kind === "sideView" ? 30 : 28
                    Row {
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        spacing: cell.kind === "sideView" ? 9 : 6
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: cell.kind === "sideView" ? ({todos: "checkmark.circle", decisions: "flag", questions: "doc.text"})[cell.sideView] ?? ""
                                                           : "chevron.right"
                            rotation: cell.kind !== "sideView" && cell.open ? 90 : 0
                            pixelSize: (cell.kind === "sideView" ? 13 : 9) * TextScale.scale
                            weight: cell.kind === "sideView" ? Font.Medium : Font.Bold
                            color: cell.kind === "sideView" ? Theme.ink2 : Theme.ink4
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: cell.kind === "sideView" ? ({todos: "할 일", decisions: "결정 사항", questions: "문서로 남길 질문"})[cell.sideView] ?? "" : cell.title
                            font: ScaledFont.font(cell.kind === "sideView" ? 13.5 : 11.5, cell.kind === "sideView" ? Font.Medium : Font.DemiBold,
                                                  ScaledFont.Default, false, TextScale.scale)
                            color: cell.kind === "sideView" ? Theme.ink : Theme.ink3
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        visible: cell.count !== undefined && (cell.kind === "foldHeader" || cell.count > 0)
                        text: cell.count !== undefined ? cell.count : ""
                        font: ScaledFont.font(cell.kind === "sideView" ? 12 : 11.5, Font.Medium, ScaledFont.Default, true, TextScale.scale)
                        color: cell.kind === "sideView" ? Theme.ink3 : Theme.ink4
                    }
                }
                Column {  // a meeting
                    visible: cell.kind === "row"
                    width: parent.width
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: cell.full ? 9 : 6
                    bottomPadding: cell.full ? 9 : 6
                    spacing: 3
                    Row {
                        width: parent.width - 20
                        spacing: 6
                        LiveDot {  // the live meeting's, or an ended one's warning
                            visible: cell.live || cell.warn
                            anchors.verticalCenter: parent.verticalCenter
                            warn: cell.warn
                            paused: cell.paused
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width - (cell.full ? 0 : dateText.implicitWidth + 10) - (cell.live || cell.warn ? 13 : 0)
                            text: cell.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: ScaledFont.font(cell.full ? 13.5 : 13, cell.full ? Font.DemiBold : Font.Medium, ScaledFont.Default, false, TextScale.scale)
                            color: Theme.ink
                        }
                        Text {
                            id: dateText
                            textFormat: Text.PlainText
                            visible: !cell.full
                            text: cell.date
                            font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, true, TextScale.scale)
                            color: Theme.ink3
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: cell.full
                        text: cell.meta
                        font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, true, TextScale.scale)
                        color: Theme.ink3
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "rowLine"
                        visible: cell.full && cell.line !== "" && !cell.writing
                        topPadding: 2
                        width: parent.width - 20
                        text: cell.line
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                        color: cell.warn ? Theme.warn : (cell.live ? Theme.ink3 : Theme.ink2)
                    }
                    Loader {  // made only while the notes are being written
                        active: cell.full && cell.writing
                        visible: active
                        width: parent.width - 20
                        sourceComponent: ShimmerText {
                            period: 1.6
                        }
                        onLoaded: item.text = Qt.binding(() => cell.line)
                    }
                }
                StoppedRow {  // a meeting that stopped
                    visible: cell.kind === "stopped"
                    width: parent.width
                    height: visible ? implicitHeight : 0
                    reason: cell.kind === "stopped" ? cell.title : ""
                    onRestart: cell.ListView.view.model.start()
                    onClose: cell.ListView.view.model.dismissFailure()
                }
                LostRow {  // meetings a restart took, until the notice is read
                    visible: cell.kind === "lost"
                    width: parent.width
                    height: visible ? implicitHeight : 0
                    heading: cell.kind === "lost" ? cell.heading : ""
                    message: cell.kind === "lost" ? cell.title : ""
                    onRead: cell.ListView.view.model.readLost()
                }
            }
        }
    }
}
