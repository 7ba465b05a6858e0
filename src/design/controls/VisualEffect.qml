import QtQuick
import Velmo.Design

// The background of floating surfaces. No Linux desktop blurs what lies behind a window,
// so the surface is plain paper; callers clip it to their shape.
Rectangle {
    color: Theme.paper
}
