import QtQuick
import Velmo.Settings
import Velmo.MeetingPage as MP

// Deletes every saved meeting with its recordings, after saying how many go; on success
// the main window no longer points at a meeting and the page goes back.
BulkDeletePage {
    id: root

    property SettingsContext context
    property MP.MainSelection selection

    model: BulkDeleteModel {
        what: "meetings"
        context: root.context
        selection: root.selection
    }
}
