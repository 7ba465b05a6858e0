import QtQuick
import Velmo.Account
import Velmo.Settings

// The account pane: the account's page with this month's meeting time and answers over
// the meetings kept on this computer, and the AI section while something is wrong.
AccountPage {
    id: root

    property SettingsContext context
    // {meetingTime, answers}, as SettingsViewModel.month gives them.
    property var figures: ({"meetingTime": "0분", "answers": 0})

    meetingTime: figures.meetingTime
    answers: figures.answers
    // The page's own loader makes the section, outside this file: the component is not
    // bound to where it is declared.
    aiProblem: Component {
        AIProblemSection {
            context: root.context // qmllint disable unqualified
        }
    }
}
