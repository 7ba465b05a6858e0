import QtQuick
import Velmo.Design
import Velmo.Onboarding
import Velmo.Settings

// The guide's page: the step the flow resumes at, with the step bar above it and the sync
// line below it on every step but the welcome step. It keeps no step of its own; every
// change of the step is animated and tells the window whether to step aside for the
// practice steps.
Rectangle {
    id: root

    property OnboardingModel model
    property SettingsContext settings
    property OnboardingActions actions

    readonly property OnboardingPages pages: pagesState
    readonly property string step: pagesState.step
    readonly property themeAnimation move: Theme.pick(Theme.move, Motion.reducesMotion)

    width: 540
    height: 620
    color: Theme.paper

    OnboardingPages {
        id: pagesState
        model: root.model
    }

    // The window hears of the step once when the page is first shown, then once per change.
    property bool shown: false
    function tellWindow() {
        if (root.actions)
            root.actions.stepAside(root.step === "ask" || root.step === "meeting")
    }
    onStepChanged: {
        if (!root.shown)
            return
        stepView.load()
        tellWindow()
        if (!Motion.reducesMotion)
            arrive.restart()
    }
    Component.onCompleted: {
        root.shown = true
        stepView.load()
        tellWindow()
    }

    StepBar {
        id: bar
        objectName: "stepBar"
        visible: root.step !== "welcome"
        width: root.width
        pages: pagesState
        onBack: pagesState.back()
        onLater: root.model.later()
    }

    // The step's page, made anew at every step change (the welcome step reveals itself
    // again each time it comes back).
    Loader {
        id: stepView
        objectName: "stepView"
        y: bar.visible ? bar.height : 0
        width: root.width
        height: root.height - y - (syncLine.visible ? syncLine.height : 0)
        focus: true

        function load() {
            switch (root.step) {
            case "welcome":
                setSource("WelcomeStep.qml", {})
                break
            case "account":
                setSource("AccountStep.qml", { "pages": pagesState })
                break
            case "sources":
                setSource("SourcesStep.qml", { "pages": pagesState })
                break
            case "done":
                setSource("DoneStep.qml", { "pages": pagesState })
                break
            case "listen":
                setSource("ListenStep.qml", { "objectName": "listenStep", "model": root.model,
                                              "actions": root.actions })
                break
            case "ask":
            case "meeting":
                setSource("PracticeStep.qml", { "objectName": "practiceStep", "model": root.model,
                                                "step": root.step })
                break
            }
        }

        NumberAnimation {
            id: arrive
            target: stepView
            property: "opacity"
            from: 0
            to: 1
            duration: root.move.duration
            easing: root.move.easing
        }
    }
    Connections {
        target: stepView.item
        ignoreUnknownSignals: true
        function onNext() { root.model.forward(false) }
        function onForward() { root.model.forward(false) }
        function onOpenMain() {
            if (root.actions) {
                root.actions.openMain()
                root.actions.close()
            }
        }
    }

    SyncLine {
        id: syncLine
        objectName: "syncLine"
        visible: root.step !== "welcome"
        y: root.height - height
        width: root.width
        keeper: pagesState.keeper
        download: pagesState.download
        done: root.step === "done"
    }
}
