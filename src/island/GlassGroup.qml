import QtQuick

// The island's stack of glass pieces. Without a glass effect to blend neighbouring shapes
// it adds nothing: its children are laid out by whoever places them, and it is as large as
// they are.
Item {
    implicitWidth: childrenRect.x + childrenRect.width
    implicitHeight: childrenRect.y + childrenRect.height
}
