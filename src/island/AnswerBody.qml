import QtQuick
import Velmo.Design
import Velmo.Island

// The written answer in the answer card's font, with its citation marks raised.
CitedText {
    property bool large: false

    size: large ? 26 : 16
    font: large ? Theme.answerLarge : Theme.answer
    lineSpacing: large ? 6 : 3
    tracking: -0.2
    rightPadding: 24
}
