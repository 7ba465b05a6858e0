pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// The open-source software Velmo uses, the app's and the search engine's; a click anywhere
// on a row opens that package's licence text.
ColumnLayout {
    id: root

    signal back()

    spacing: 0

    OpenSource {
        id: openSource
    }

    DetailHeader {
        objectName: "backLink"
        back: "일반"
        onClicked: root.back()
    }
    PageHeader {
        Layout.fillWidth: true
        title: "오픈소스 라이선스"
        desc: "Velmo가 쓰는 오픈소스예요. 누르면 라이선스를 열어요."
    }
    SettingsSection {
        objectName: "appSection"
        Layout.fillWidth: true
        title: "앱"

        Repeater {
            model: openSource.app
            delegate: LicenseRow {
                id: appRow
                onClicked: openSource.open(appRow.modelData.package)
            }
        }
    }
    SettingsSection {
        objectName: "engineSection"
        Layout.fillWidth: true
        title: "검색 엔진"

        Repeater {
            model: openSource.engine
            delegate: LicenseRow {
                id: engineRow
                onClicked: openSource.open(engineRow.modelData.package)
            }
        }
    }

    component LicenseRow: AbstractButton {
        id: row

        required property var modelData

        objectName: "license:" + modelData.package
        width: parent ? parent.width : implicitWidth
        padding: 0
        background: null

        contentItem: SettingsRow {
            title: row.modelData.name
            desc: row.modelData.license

            SymbolImage {
                name: "arrow.up.right"
                pixelSize: 11 * TextScale.scale
                weight: Font.DemiBold
                color: Theme.ink4
            }
        }
    }
}
