// The notice a launch shows when a data folder cannot be written: with the meetings still
// readable (they open read-only), and with nothing to open.
#include "Scene.h"
#include "SceneContext.h"
#include "app/ReadOnlyLaunch.h"
#include "mainwindow/MainWindowTypes.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace folder_notice_scenes {

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/mainwindow/FolderNoticeScene.qml"));

Scene notice(const char* name, bool readable) {
    return Scene{QStringLiteral("mainwindow/") + QString::fromLatin1(name), qml, QSize(440, 215),
                 [readable](SceneContext& c) {
                     registerMainWindowTypes();
                     c.properties().insert(QStringLiteral("heading"),
                                           ReadOnlyLaunch::heading(QStringLiteral("~/.local/share/Velmo/meetings")));
                     c.properties().insert(QStringLiteral("message"), ReadOnlyLaunch::message(readable));
                     c.properties().insert(QStringLiteral("buttonText"), ReadOnlyLaunch::buttonText);
                 }};
}

const SceneRegistrar readOnly(notice("folder-notice-read-only", true));
const SceneRegistrar refused(notice("folder-notice-refused", false));

}  // namespace folder_notice_scenes
}  // namespace
}  // namespace velmo::gallery
