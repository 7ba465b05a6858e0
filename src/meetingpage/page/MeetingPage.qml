pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Velmo.Design
import Velmo.MeetingPage

// One meeting's page: the fixed toolbar over one lazy list that holds the whole column
// (header, live note, notes, the question sections), at most 792 wide and centred, with
// the page's confirmations and notices.
Item {
    id: root

    property MeetingPageModel page
    // View state of the page.
    property bool renaming: false
    readonly property alias list: list

    // The confirmations and notices are made the first time they are asked for (a page
    // opens without them, and most pages never show one), then kept with the page.
    property ConfirmDialog deleteSoundDialog: null
    property ConfirmDialog deleteDialog: null
    property ConfirmDialog alertDialog: null
    property ConfirmDialog shareDialog: null
    function made(dialog: ConfirmDialog, component: Component): ConfirmDialog {
        return dialog ?? component.createObject(root) as ConfirmDialog
    }

    // The confirmations of the two deletions.
    function askDeleteSound() {
        root.deleteSoundDialog = root.made(root.deleteSoundDialog, deleteSoundComponent)
        root.deleteSoundDialog.open()
    }
    function askDelete() {
        root.deleteDialog = root.made(root.deleteDialog, deleteComponent)
        root.deleteDialog.open()
    }
    function showAlert() {
        root.alertDialog = root.made(root.alertDialog, alertComponent)
        root.alertDialog.open()
    }
    function showShareFailure() {
        root.shareDialog = root.made(root.shareDialog, shareComponent)
        root.shareDialog.open()
    }

    // Where the transcript's text is laid out: the page cuts a long turn's rows where its
    // lines end there, so that its text flows across them as one paragraph.
    QuestionTag {
        id: tagRoom
        visible: false
    }
    Binding {
        when: root.page !== null
        target: root.page
        property: "textFont"
        value: TranscriptText.font(TextScale.scale)
    }
    Binding {
        when: root.page !== null
        target: root.page
        property: "turnTextWidth"
        value: Math.max(0, list.columnWidth - TranscriptText.turnInset)
    }
    Binding {
        when: root.page !== null
        target: root.page
        property: "lineTextWidth"
        value: Math.max(0, list.columnWidth - TranscriptText.lineInset)
    }
    Binding {
        when: root.page !== null
        target: root.page
        property: "taggedTextWidth"
        value: Math.max(0, list.columnWidth - TranscriptText.lineInset - tagRoom.width - TranscriptText.tagGap)
    }

    PageToolbar {
        id: toolbar
        objectName: "toolbar"
        z: 1
        width: parent.width
        page: root.page
        onAskDeleteSound: root.askDeleteSound()
        onAskDelete: root.askDelete()
    }

    ListView {
        id: list
        objectName: "pageList"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.page?.rows ?? null
        readonly property real columnWidth: Math.max(0, Math.min(792, width - 2 * 56))
        readonly property real columnX: Math.max(56, (width - columnWidth) / 2)
        // The transcript turn row under the pointer, and the turn whose naming popover is open
        // (view state shared by the turns).
        property string turnHover: ""
        property string turnOpen: ""
        // The transcript's selected text, across the rows of a long turn.
        readonly property TurnSelection textSelection: TurnSelection {
            rows: root.page?.rows ?? null
            settled: root.page?.complete ?? true
        }

        topMargin: 14
        bottomMargin: root.page?.bottomPadding ?? 0

        delegate: DelegateChooser {
            role: "kind"
            DelegateChoice {
                roleValue: "header"
                Item {
                    width: list.width
                    implicitHeight: header.implicitHeight
                    PageHeader {
                        id: header
                        x: list.columnX
                        width: list.columnWidth
                        page: root.page
                        avoid: capsule
                        renaming: root.renaming
                        onRenamingChanged: root.renaming = renaming
                    }
                }
            }
            DelegateChoice {
                roleValue: "liveNote"
                Item {
                    width: list.width
                    implicitHeight: note.implicitHeight
                    LiveNote { id: note; objectName: "liveNote"; x: list.columnX; width: list.columnWidth }
                }
            }
            DelegateChoice {
                roleValue: "notes"
                Item {
                    id: notesRow
                    required property var values
                    width: list.width
                    implicitHeight: notes.implicitHeight
                    NotesSection {
                        id: notes
                        objectName: "notesSection"
                        x: list.columnX
                        width: list.columnWidth
                        page: root.page
                        notes: notesRow.values
                    }
                }
            }
            DelegateChoice {
                roleValue: "answer"
                Item {
                    id: answerRow
                    required property var values
                    width: list.width
                    implicitHeight: block.implicitHeight
                    AnswerBlock {
                        id: block
                        objectName: "answer:" + answerRow.values.id
                        x: list.columnX
                        width: list.columnWidth
                        page: root.page
                        values: answerRow.values
                    }
                }
            }
            DelegateChoice {
                roleValue: "kept"
                Item {
                    id: keptRow
                    required property var values
                    width: list.width
                    implicitHeight: kept.implicitHeight
                    QuestionRow { id: kept; objectName: "kept:" + keptRow.values.id; x: list.columnX; width: list.columnWidth; values: keptRow.values }
                }
            }
            DelegateChoice {
                roleValue: "missing"
                Item {
                    id: missingRow
                    required property var values
                    width: list.width
                    implicitHeight: missing.implicitHeight
                    QuestionRow { id: missing; objectName: "missing:" + missingRow.values.id; x: list.columnX; width: list.columnWidth; values: missingRow.values }
                }
            }
            DelegateChoice {
                roleValue: "transcriptHeading"
                Item {
                    id: transcriptHeadingRow
                    required property var values
                    width: list.width
                    implicitHeight: transcriptHeading.implicitHeight
                    TranscriptHeading {
                        id: transcriptHeading
                        objectName: "transcriptHeading"
                        x: list.columnX
                        width: list.columnWidth
                        note: transcriptHeadingRow.values.note || ""
                    }
                }
            }
            DelegateChoice {
                roleValue: "transcriptLoading"
                Item {
                    width: list.width
                    implicitHeight: loading.implicitHeight
                    TranscriptLoading { id: loading; objectName: "transcriptLoading"; x: list.columnX; width: list.columnWidth }
                }
            }
            DelegateChoice {
                roleValue: "turn"
                Item {
                    id: turnRow
                    required property var values
                    required property int index
                    width: list.width
                    implicitHeight: turn.implicitHeight
                    TranscriptTurn {
                        id: turn
                        objectName: turnRow.values.turnKey
                        x: list.columnX
                        width: list.columnWidth
                        values: turnRow.values
                        playback: root.page?.playback ?? null
                        page: root.page
                        avoid: capsule
                        hover: list.turnHover
                        open: list.turnOpen
                        onHoverMoved: key => list.turnHover = key
                        onOpenMoved: key => list.turnOpen = key
                        selection: list.textSelection
                        row: turnRow.index
                    }
                }
            }
            DelegateChoice {
                roleValue: "line"
                Item {
                    id: lineRow
                    required property var values
                    required property int index
                    width: list.width
                    implicitHeight: line.implicitHeight
                    TranscriptLineRow {
                        id: line
                        objectName: "line " + lineRow.values.key
                        x: list.columnX
                        width: list.columnWidth
                        values: lineRow.values
                        playback: root.page?.playback ?? null
                        selection: list.textSelection
                        row: lineRow.index
                    }
                }
            }
            DelegateChoice {
                roleValue: "unheard"
                Item {
                    id: unheardRow
                    required property var values
                    width: list.width
                    implicitHeight: unheard.implicitHeight
                    UnheardRow {
                        id: unheard
                        objectName: "unheard " + unheardRow.values.start
                        x: list.columnX
                        width: list.columnWidth
                        values: unheardRow.values
                        playback: root.page?.playback ?? null
                    }
                }
            }
            DelegateChoice {
                // The three section headings.
                Item {
                    id: headingRow
                    required property string kind
                    required property var values
                    readonly property bool heading: kind.endsWith("Heading")
                    width: list.width
                    implicitHeight: heading ? headingView.implicitHeight : 0
                    QuestionsHeading {
                        id: headingView
                        visible: headingRow.heading
                        objectName: headingRow.kind
                        x: list.columnX
                        width: list.columnWidth
                        page: root.page
                        kind: headingRow.kind.replace("Heading", "")
                        count: headingRow.values.count || 0
                    }
                }
            }
        }
    }

    // The playback control floats over the bottom of a saved page with playable sound.
    PlayerCapsule {
        id: capsule
        objectName: "capsule"
        visible: root.page?.hasCapsule ?? false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(implicitWidth, root.width - 32)
        height: implicitHeight
        page: root.page
    }

    // A notice raised before this view was made shows once the view is in its window: a
    // popup opened before that has nowhere to go, and the popups learn of the window
    // after the page does.
    function showPending() {
        if (!root.Window.window)
            return
        if ((root.page?.alert ?? "") !== "")
            root.showAlert()
        if (root.page?.shareFailed ?? false)
            root.showShareFailure()
    }
    Timer {
        id: pending
        interval: 0
        onTriggered: root.showPending()
    }
    Component.onCompleted: pending.start()
    Window.onWindowChanged: pending.start()

    Connections {
        target: root.page
        function onReveal(row) { list.positionViewAtIndex(row, ListView.Beginning) }
        // The first row at the top, then the column's top padding above it in sight too.
        function onToTop() {
            list.positionViewAtBeginning()
            list.contentY = list.originY - list.topMargin
        }
        function onAlertChanged() { if (root.page.alert !== "") root.showAlert() }
        function onShareFailedChanged() { if (root.page.shareFailed) root.showShareFailure() }
    }

    Component {
        id: deleteSoundComponent
        ConfirmDialog {
            objectName: "deleteSoundDialog"
            title: "녹음만 지울까요?"
            message: "받아쓴 대화와 정리는 그대로 남고, 소리만 이 컴퓨터에서 사라져요."
            confirmText: "지우기"
            onConfirmed: root.page.deleteSound()
        }
    }
    Component {
        id: deleteComponent
        ConfirmDialog {
            objectName: "deleteDialog"
            title: "이 회의를 지울까요?"
            message: "받아쓴 대화와 정리가 이 컴퓨터에서 사라져요."
            confirmText: "지우기"
            onConfirmed: root.page.deleteMeeting()
        }
    }
    Component {
        id: alertComponent
        ConfirmDialog {
            objectName: "alertDialog"
            title: root.page?.alert ?? ""
            cancelText: "확인"
            onClosed: root.page.dismissAlert()
        }
    }
    Component {
        id: shareComponent
        ConfirmDialog {
            objectName: "shareDialog"
            title: "메일 프로그램을 열지 못했어요"
            message: "회의 정리를 복사해서 원하는 곳에 붙여 넣을 수 있어요."
            confirmText: "복사"
            destructive: false
            cancelText: "닫기"
            onConfirmed: root.page.copyInsteadOfShare()
            onClosed: root.page.dismissShareFailure()
        }
    }
}
