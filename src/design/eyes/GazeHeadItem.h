#pragma once
// The eyes that follow the pointer: the rig of a fixed mood, and on top of it a gaze
// that slides both eyes toward the pointer, grows the far eye a little, shrinks the near
// one and leans the head after them. QML uses it through GazeHead.
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

#include "design/eyes/EyesItem.h"
#include "design/eyes/Gaze.h"

class QWindow;

namespace velmo {

// The base is named in full so that QML tooling finds it.
class GazeHeadItem : public velmo::EyesItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(GazeHeadPainter)
public:
    // Where the pointer is on the screen (Qt's global coordinates).
    using PointerSource = std::function<QPointF()>;
    // nullptr goes back to the real pointer.
    static void setPointerSource(PointerSource source);
    static QPointF pointer();

    // The window the gaze measures from: the focused window, else the onboarding window
    // (titled "Velmo 시작하기"), else none.
    static QWindow* referenceWindow();
    // The gaze target for a face at `face` (in its window's coordinates) in a window whose
    // top left is at `windowOrigin` on the screen; (0, 0) without a window.
    static QPointF target(const QRectF& face, std::optional<QPointF> windowOrigin, QPointF pointer);
    // The channels drawn: the rig's plus the gaze's offsets.
    static EyeChannels gazed(const EyeChannels& channels, const Gaze::Look& look);

    explicit GazeHeadItem(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;
    const Gaze& gaze() const { return gaze_; }
    Gaze::Look look() const { return look_; }

protected:
    void feed(EyeRig& rig) const override;
    void afterFrame(double time) override;
    EyeChannels drawn() const override { return gazed(box().rig.current, look_); }
    // The pointer can move at any time: the steps go on while shown, fast while the gaze moves.
    bool follows() const override { return true; }
    bool followsFast() const override;

private:
    Gaze gaze_;
    Gaze::Look look_;
};

}  // namespace velmo
