import QtQuick
import Velmo.Onboarding

// The guide's listen step after the notice was copied.
OnboardingView {
    id: view

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function markCopied() {
        const page = find(view, "listenStep")
        if (page)
            page.copied = true
    }
    // After the page has loaded its step.
    Component.onCompleted: Qt.callLater(markCopied)
}
