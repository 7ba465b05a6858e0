// The eyes character: the animated eyes in each mood the exported pictures show, the
// still head at rest, and the gaze head looking at a pointer far to its right, with and
// without reduced motion.
#include <QColor>

#include "EyesDriver.h"
#include "Scene.h"
#include "SceneContext.h"
#include "design/BrandImages.h"
#include "design/Motion.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace eyes_scenes {

const QUrl eyesQml(QStringLiteral("qrc:/gallery/scenes/design/EyesScene.qml"));
const QUrl gazeQml(QStringLiteral("qrc:/gallery/scenes/design/GazeScene.qml"));

const bool moods = [] {
    for (const BrandImages::EyePicture& picture : BrandImages::eyePictures) {
        registerScene(Scene{QStringLiteral("eyes/") + QLatin1String(picture.name), eyesQml, QSize(300, 160),
                            [picture](SceneContext& c) {
                                c.properties().insert(QStringLiteral("driver"),
                                                      QVariant::fromValue<QObject*>(new EyesDriver(c.owner())));
                                c.properties().insert(QStringLiteral("mood"), eyeMoodName(picture.mood));
                                c.properties().insert(QStringLiteral("remote"), picture.remote);
                                c.properties().insert(QStringLiteral("tint"), eyeTintName(picture.tint));
                                c.properties().insert(QStringLiteral("label"), QLatin1String(picture.name));
                            }});
    }
    return true;
}();

const SceneRegistrar litHeadRest(Scene{QStringLiteral("eyes/lit-head-rest"),
                                       QUrl(QStringLiteral("qrc:/gallery/scenes/design/LitHeadScene.qml")),
                                       QSize(240, 160), {}});

Scene gaze(const char* name, bool reduced) {
    return Scene{QString::fromLatin1(name), gazeQml, QSize(300, 180), [reduced](SceneContext& c) {
                     Motion::shared().setForcedReduceMotion(reduced);
                     c.properties().insert(QStringLiteral("driver"),
                                           QVariant::fromValue<QObject*>(new EyesDriver(c.owner())));
                 }};
}

const SceneRegistrar gazeRight(gaze("eyes/gaze-right", false));
const SceneRegistrar gazeReduced(gaze("eyes/gaze-reduced", true));

}  // namespace eyes_scenes
}  // namespace
}  // namespace velmo::gallery
