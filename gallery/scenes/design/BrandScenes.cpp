// The brand mark in its three styles, and the tray image.
#include <QColor>

#include "Scene.h"
#include "SceneContext.h"
#include "design/BrandImages.h"
#include "design/BrandMark.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace brand_scenes {

Scene mark(const char* name, const char* style, const char* background) {
    return Scene{QString::fromLatin1(name), QUrl(QStringLiteral("qrc:/gallery/scenes/design/BrandMarkScene.qml")),
                 QSize(240, 160), [style, background](SceneContext& c) {
                     c.properties().insert(QStringLiteral("markStyle"), QString::fromLatin1(style));
                     c.properties().insert(QStringLiteral("background"), QColor(QString::fromLatin1(background)));
                 }};
}

const SceneRegistrar l1(mark("design/brand-l1", "L1", "#ffffff"));
const SceneRegistrar l1Dark(mark("design/brand-l1-dark", "L1Dark", "#1c1c1e"));
const SceneRegistrar l4(mark("design/brand-l4", "L4", "#ffffff"));
const SceneRegistrar templateMark(mark("design/brand-template", "Template", "#ffffff"));

// The tray shows the template silhouette drawn in white at 14 points, at two pixels a
// point here so it can be seen; it sits on a dark strip as on a panel.
const SceneRegistrar tray(Scene{QStringLiteral("design/tray-image"),
                                QUrl(QStringLiteral("qrc:/gallery/scenes/design/TrayImageScene.qml")), QSize(120, 60),
                                [](SceneContext& c) {
                                    c.setImage(QStringLiteral("tray"), BrandImages::menuBarTemplate(14, 2, Qt::white));
                                }});

}  // namespace brand_scenes
}  // namespace
}  // namespace velmo::gallery
