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
        model: ListenStepRules.capsules
        Rectangle {
            required property int index
            objectName: "capsule" + index
            readonly property bool lit: ListenStepRules.capsuleLit(root.shown, index)
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: 4
            height: ListenStepRules.height(index)
            radius: width / 2
            color: lit ? Theme.eyeGlow : Theme.fill
        }
    }
}
