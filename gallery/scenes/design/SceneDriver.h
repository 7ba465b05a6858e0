#pragma once
// What a design scene cannot reach from QML: once the scene is on screen (its window has
// drawn a frame) it can move the pointer over an item (to show a hover), and it can fix
// the clock of every shimmer in an item to one moment (so the band stands in one place in
// every picture). The scene is not ready until that is done.
#include <QDateTime>
#include <QQuickItem>
#include <memory>

namespace velmo {
class VirtualClock;
}

namespace velmo::gallery {

class SceneDriver : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* hoverOver MEMBER hoverOver_)
    Q_PROPERTY(QQuickItem* clockOf MEMBER clockOf_)
    Q_PROPERTY(QDateTime clockTime MEMBER clockTime_)
    Q_PROPERTY(bool sceneReady READ sceneReady NOTIFY sceneReadyChanged)
public:
    explicit SceneDriver(QQuickItem* parent = nullptr);
    ~SceneDriver() override;
    static void registerType();
    bool sceneReady() const { return driven_; }

signals:
    void sceneReadyChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void drive();

    QQuickItem* hoverOver_ = nullptr;
    QQuickItem* clockOf_ = nullptr;
    QDateTime clockTime_;
    std::unique_ptr<VirtualClock> clock_;
    bool driven_ = false;
};

}  // namespace velmo::gallery
