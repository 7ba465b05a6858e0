#pragma once
// One view in one state: a name like "design/brand-l1", the QML file that shows it, the
// size it is drawn at unless asked otherwise, and the set-up that drives the real models
// into that state before the QML is loaded.
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

namespace velmo::gallery {

class SceneContext;

struct Scene {
    QString name;
    QUrl qml;  // "qrc:/gallery/scenes/<layer>/<File>.qml"
    QSize size;
    std::function<void(SceneContext&)> setUp;  // may be empty
};

// Adds a scene to the list the gallery offers; scenes register from static objects, so a
// layer's scenes are there as soon as their file is linked.
void registerScene(Scene scene);
const std::vector<Scene>& scenes();

struct SceneRegistrar {
    explicit SceneRegistrar(Scene scene) { registerScene(std::move(scene)); }
};

}  // namespace velmo::gallery
