import QtQuick
import Velmo.Design
import VelmoGallery

// Headings, bullets, chips and placeholders, laid in a page's column.
Rectangle {
    id: root
    property string variant: "doc-heading"
    color: Theme.paper

    Loader {
        id: loader
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 48
        sourceComponent: {
            switch (root.variant) {
            case "doc-heading": return heading
            case "doc-heading-zero": return headingZero
            case "bullet": return bullet
            case "file-chip-code": return chipCode
            case "file-chip-doc": return chipDoc
            case "skeleton": return skeleton
            case "shimmer-text": return shimmer
            }
            return null
        }
    }

    // The shimmer's band stands where it is at this moment.
    SceneDriver {
        clockOf: root.variant === "shimmer-text" ? loader.item : null
        clockTime: new Date(Date.UTC(2026, 0, 5, 9, 0, 0, 800))
    }

    Component {
        id: heading
        DocHeading {
            title: "할 일"
            count: 3
            PressButton { contentItem: OutlineButton { label: "모두 보기" } }
        }
    }
    Component { id: headingZero; DocHeading { title: "결정"; count: 0 } }
    Component {
        id: bullet
        Bullet { text: "다음 주 화요일까지 결제 화면의 오류 문구를 정리하고, 디자인 검토를 한 번 더 받기로 했어요." }
    }
    Component {
        id: chipCode
        Item {
            implicitHeight: 26
            FileChip { n: 1; kind: "code"; path: "src/billing/checkout/RetryPolicy.swift"; title: "RetryPolicy" }
        }
    }
    Component {
        id: chipDoc
        Item {
            implicitHeight: 26
            FileChip { n: 2; kind: "confluence"; path: "docs/launch"; title: "**출시** 계획 ~~초안~~ `v2`" }
        }
    }
    Component {
        id: skeleton
        Column {
            spacing: 10
            Skeleton { barWidth: 560; pulseDelay: 0 }
            Skeleton { barWidth: 610; pulseDelay: 0.08 }
            Skeleton { barWidth: 380; pulseDelay: 0.16 }
        }
    }
    Component {
        id: shimmer
        Item {
            implicitHeight: text.implicitHeight
            ShimmerText {
                id: text
                text: "회의 내용을 정리하고 있어요. 요약과 결정, 할 일이 곧 나와요."
                period: 1.6
            }
        }
    }
}
