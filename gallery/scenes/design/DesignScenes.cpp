// The shared controls, the settings kit, the tile pieces, the titled page and the
// symbols, one control in one state a scene.
#include <QDir>
#include <QVariantMap>

#include "Scene.h"
#include "SceneContext.h"
#include "SceneDriver.h"
#include "design/SymbolImage.h"
#include "design/TextScale.h"
#include "platform/UserDefaults.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace design_scenes {

// The names are decoded as Latin-1, which is enough for the ASCII names passed below. Nothing here
// checks that the resource exists, so a misspelt file shows only when the URL is loaded.
QUrl qml(const char* file) { return QUrl(QStringLiteral("qrc:/gallery/scenes/design/") + QString::fromLatin1(file)); }

// A scene of `file` with its root's `variant` set, the scene helpers known to QML.
Scene scene(const char* name, const char* file, const char* variant, QSize size) {
    // `name` and `file` are turned into Qt strings at once, but the lambda keeps `variant` as a
    // bare pointer and reads it when the scene is set up. Pass a string literal, or other text
    // that lives as long as the scene; a temporary buffer would dangle.
    return Scene{QStringLiteral("design/") + QString::fromLatin1(name), qml(file), size,
                 [variant](SceneContext& c) {
                     // QML that imports VelmoGallery needs the type registered before it loads.
                     // Doing it in the set-up means no scene made here depends on another having
                     // run first.
                     SceneDriver::registerType();
                     c.properties().insert(QStringLiteral("variant"), QString::fromLatin1(variant));
                 }};
}

// Also the size of the logo tiles and the detail header further down, so a change here resizes
// those pictures too.
const QSize control(220, 70);

// The first text names the scene and the third picks the state: this one becomes
// "design/ink-button", loads ControlScene.qml and sets `variant` to "ink". The two need not match,
// and the compiler checks neither.
const SceneRegistrar inkButton(scene("ink-button", "ControlScene.qml", "ink", control));
const SceneRegistrar inkButtonPressed(scene("ink-button-pressed", "ControlScene.qml", "ink-pressed", control));
const SceneRegistrar ghostButton(scene("ghost-button", "ControlScene.qml", "ghost", control));
const SceneRegistrar ghostButtonHovered(scene("ghost-button-hovered", "ControlScene.qml", "ghost-hovered", control));
const SceneRegistrar strongButton(scene("strong-button", "ControlScene.qml", "strong", control));
const SceneRegistrar outlineButton(scene("outline-button", "ControlScene.qml", "outline", control));
const SceneRegistrar outlineIconOnly(scene("outline-button-icon-only", "ControlScene.qml", "outline-icon", control));
const SceneRegistrar iconButton(scene("icon-button", "ControlScene.qml", "icon", control));
const SceneRegistrar keycap(scene("keycap", "ControlScene.qml", "keycap", control));
const SceneRegistrar aiTag(scene("ai-tag", "ControlScene.qml", "ai-tag", control));
const SceneRegistrar liveDot(scene("live-dot", "ControlScene.qml", "live-dot", control));
const SceneRegistrar liveDotWarn(scene("live-dot-warn", "ControlScene.qml", "live-dot-warn", control));
const SceneRegistrar avatar40(scene("avatar-40", "ControlScene.qml", "avatar-40", control));
const SceneRegistrar avatar39(scene("avatar-39", "ControlScene.qml", "avatar-39", control));

const QSize block(460, 110);
const SceneRegistrar docHeading(scene("doc-heading", "ContentScene.qml", "doc-heading", block));
const SceneRegistrar docHeadingZero(scene("doc-heading-zero", "ContentScene.qml", "doc-heading-zero", block));
const SceneRegistrar bullet(scene("bullet", "ContentScene.qml", "bullet", block));
const SceneRegistrar chipCode(scene("file-chip-code", "ContentScene.qml", "file-chip-code", block));
const SceneRegistrar chipDoc(scene("file-chip-doc", "ContentScene.qml", "file-chip-doc", block));
// Wider than `block` by 220 but just as high, so it gives its own size.
const SceneRegistrar skeleton(scene("skeleton", "ContentScene.qml", "skeleton", QSize(680, 110)));
const SceneRegistrar shimmer(scene("shimmer-text", "ContentScene.qml", "shimmer-text", block));

// scene() sets `variant` even when it is empty, while the large-text scene below never sets it, so
// the QML they share cannot count on receiving it.
const SceneRegistrar settingsPage(scene("settings-page", "SettingsPageScene.qml", "", QSize(620, 560)));
// The same page with the text scale at its largest step, read from a store of the scene's own.
const SceneRegistrar settingsPageLarge(Scene{
    QStringLiteral("design/settings-page-large-text"), qml("SettingsPageScene.qml"), QSize(620, 680),
    [](SceneContext& c) {
        // This scene is built without scene(), so it has to register the type itself.
        SceneDriver::registerType();
        // Made on the heap because the text scale is handed this store and a local one would be
        // gone when the lambda returns. The file lies in the scene's own folder, apart from other
        // settings.
        auto* defaults = new UserDefaults(QDir(c.folder()).filePath(QStringLiteral("defaults.json")), c.owner());
        // Written before follow(), so the store already holds 1.6 when the text scale first sees
        // it.
        defaults->set(TextScale::key, 1.6);
        TextScale::create(nullptr, nullptr)->follow(defaults);
    }});

const SceneRegistrar meterValues(scene("meter-values", "KitScene.qml", "meter-values", QSize(320, 200)));
const SceneRegistrar logoTileLogo(scene("logo-tile-logo", "KitScene.qml", "logo-tile-logo", control));
const SceneRegistrar logoTileSymbol(scene("logo-tile-symbol", "KitScene.qml", "logo-tile-symbol", control));
const SceneRegistrar logoTileEmpty(scene("logo-tile-empty", "KitScene.qml", "logo-tile-empty", control));
const SceneRegistrar detailHeader(scene("detail-header", "KitScene.qml", "detail-header", control));
const SceneRegistrar footerLinks(scene("footer-links-wrapped", "KitScene.qml", "footer-links-wrapped", QSize(320, 110)));

const SceneRegistrar tileEmail(scene("tile-status-email", "TileScene.qml", "status-email", QSize(300, 90)));
const SceneRegistrar tileGrowing(scene("tile-status-growing-pick", "TileScene.qml", "status-growing-pick", QSize(300, 90)));
// Same width as the other tile scenes but 200 high instead of 90, which leaves 110 more for the
// open menu.
const SceneRegistrar tileMenu(scene("tile-menu-open", "TileScene.qml", "menu-open", QSize(300, 200)));

const SceneRegistrar titleRowPage(scene("title-row-page-focused", "TitleRowPageScene.qml", "", QSize(420, 360)));

const SceneRegistrar symbols(Scene{QStringLiteral("design/symbols"), qml("SymbolsScene.qml"), QSize(720, 540),
                                   [](SceneContext& c) {
                                       // The list is asked for when the scene is set up, so a
                                       // change to the names needs no edit here. The 720 by 540
                                       // size does not grow with it.
                                       c.properties().insert(QStringLiteral("names"), SymbolImage::names());
                                   }});

}  // namespace design_scenes
}  // namespace
}  // namespace velmo::gallery
