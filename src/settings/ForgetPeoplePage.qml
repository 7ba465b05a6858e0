import QtQuick
import Velmo.Settings

// Forgets every remembered attendee's voice prints, after saying how many; names given
// to speakers in saved meetings stay.
BulkDeletePage {
    id: root

    property SettingsContext context

    model: BulkDeleteModel {
        what: "people"
        context: root.context
    }
}
