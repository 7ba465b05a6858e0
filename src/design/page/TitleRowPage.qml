import QtQuick
import QtQuick.Layouts
import Velmo.Design

// A long page: a title row that stays in place and, below it, the content in a vertical
// scroll area without scroll bars. Content elements register under an id
// (`register(id, item)`); writing an id into `focusId` brings that element to the top
// after 0.12 s and clears `focusId` again.
Item {
    id: page

    property alias focusId: focuser.focusId
    property alias row: rowHolder.data
    default property alias content: body.data
    readonly property alias flickable: flick
    readonly property alias focuser: focuser

    function register(id: string, item: Item) {
        focuser.setTarget(id, item)
    }

    TitleRowFocus {
        id: focuser
        flickable: flick
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: rowHolder
            z: 1
            Layout.fillWidth: true
            Layout.preferredHeight: childrenRect.height
        }

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: body.implicitHeight

            Column {
                id: body
                width: flick.width
            }
        }
    }
}
