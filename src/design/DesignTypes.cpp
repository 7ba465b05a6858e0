#include "design/DesignTypes.h"

#include <QQmlEngine>
#include <QUrl>

#include "app/AppUpdate.h"
#include "app/BrandMarkItem.h"
#include "design/Motion.h"
#include "design/ScaledFont.h"
#include "design/TextScale.h"
#include "design/Theme.h"

namespace velmo {

void registerDesignTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;

    qRegisterMetaType<ThemeAnimation>();
    qRegisterMetaType<UpdateState>();

    // The instances live as long as the process, like the engines that use them.
    static auto* theme = new Theme();
    static auto* textScale = new TextScale();
    static auto* scaledFont = new ScaledFont();
    qmlRegisterSingletonInstance("Velmo.Design", 1, 0, "Theme", theme);
    qmlRegisterSingletonInstance("Velmo.Design", 1, 0, "TextScale", textScale);
    qmlRegisterSingletonInstance("Velmo.Design", 1, 0, "ScaledFont", scaledFont);
    qmlRegisterSingletonInstance("Velmo.Design", 1, 0, "Motion", &Motion::shared());
    qmlRegisterType<BrandMarkItem>("Velmo.Design", 1, 0, "BrandMarkPainter");
    qmlRegisterType(QUrl(QStringLiteral("qrc:/app/BrandMark.qml")), "Velmo.Design", 1, 0, "BrandMark");

    qmlRegisterSingletonInstance("Velmo.App", 1, 0, "AppUpdate", &AppUpdate::shared());
}

}  // namespace velmo
