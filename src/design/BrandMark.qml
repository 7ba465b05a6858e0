import QtQuick
import Velmo.Design

// The product's mark; markHeight sets its size (1.5 × as wide).
BrandMarkPainter {
    Accessible.role: Accessible.Graphic
    Accessible.name: "Velmo"
}
