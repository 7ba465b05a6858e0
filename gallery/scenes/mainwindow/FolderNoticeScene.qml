import QtQuick
import Velmo.MainWindow

// The notice of a data folder that cannot be written, as its window shows it.
Item {
    id: root

    property string heading
    property string message
    property string buttonText

    FolderNotice {
        width: parent.width
        height: parent.height
        heading: root.heading
        message: root.message
        buttonText: root.buttonText
    }
}
