import QtQuick
import Velmo.Design
import Velmo.Onboarding

// The microphone's level as 14 small capsules of rising and falling heights; a capsule
// lights once the level passes its share. Only decoration: screen readers skip it.
Row {
    id: root

    property real level: 0
    // The level the capsules show, following `level` linearly over 0.08 s.
    property real shown: level
    Behavior on shown {
        NumberAnimation {
            duration: 80
            easing.type: Easing.Linear
        }
    }

    spacing: 3
    Accessible.ignored: true

    Repeater {
        model: ListenStepRules.capsulesAt(root.shown)
        Rectangle {
            id: capsule
            required property int index
            required property var modelData
            readonly property bool lit: capsule.modelData.lit
            objectName: "capsule" + capsule.index
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: 4
            height: capsule.modelData.height
            radius: width / 2
            color: capsule.lit ? Theme.eyeGlow : Theme.fill
        }
    }
}
