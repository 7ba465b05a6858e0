// Scenes that show how a grab fails: one that never reaches its state and one whose QML
// warns. The gallery's own tests grab them by name; they are not listed.
#include "Scene.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace self_test_scenes {

QUrl qml(const char* file) { return QUrl(QStringLiteral("qrc:/gallery/scenes/selftest/") + QString::fromLatin1(file)); }

const SceneRegistrar neverReady(Scene{QStringLiteral("selftest/never-ready"), qml("NeverReadyScene.qml"), QSize(120, 80), {}});
const SceneRegistrar warns(Scene{QStringLiteral("selftest/type-error"), qml("TypeErrorScene.qml"), QSize(120, 80), {}});

}  // namespace self_test_scenes
}  // namespace
}  // namespace velmo::gallery
