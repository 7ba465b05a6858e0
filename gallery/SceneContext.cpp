/*
 * Serves a scene's set-up: puts its images into a provider on the engine, makes its temporary
 * folder on demand and opens an item's menu by the item's name.
 */
#include "SceneContext.h"

#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>

namespace velmo::gallery {

namespace {

class SceneImages final : public QQuickImageProvider {
public:
    SceneImages() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize&) override {
        // An unknown name gives a null image, whose size is 0x0.
        const QImage image = images.value(id);
        if (size)
            *size = image.size();
        return image;
    }
    QHash<QString, QImage> images;
};

SceneImages* imagesOf(QQmlEngine* engine) {
    // The unchecked cast relies on this function being the one place that registers "scene" on the
    // engine.
    auto* provider = static_cast<SceneImages*>(engine->imageProvider(QStringLiteral("scene")));
    if (!provider) {
        provider = new SceneImages();
        // The engine takes ownership of the provider, so nothing here deletes it.
        engine->addImageProvider(QStringLiteral("scene"), provider);
    }
    return provider;
}

}  // namespace

SceneContext::SceneContext(QQmlEngine* engine) : engine_(engine) {}

SceneContext::~SceneContext() = default;

void SceneContext::setImage(const QString& name, const QImage& image) { imagesOf(engine_)->images.insert(name, image); }

QString SceneContext::folder() {
    if (!folder_)
        folder_ = std::make_unique<QTemporaryDir>();
    return folder_->path();
}

bool SceneContext::openMenuOf(QQuickItem* root, const QString& itemName, QPointF at) {
    QQuickItem* item = nullptr;
    // The queue makes the search breadth first, starting with root itself: of several items with
    // the same name, the one fewest levels down is taken.
    QList<QQuickItem*> items{root};
    while (!items.isEmpty() && !item) {
        QQuickItem* next = items.takeFirst();
        if (next->objectName() == itemName)
            item = next;
        items += next->childItems();
    }
    QObject* menu = item ? item->property("menu").value<QObject*>() : nullptr;
    if (!menu)
        return false;
    // An item that places its menu itself opens it as a click does.
    if (item->metaObject()->indexOfMethod("openMenu()") >= 0)
        return QMetaObject::invokeMethod(item, "openMenu");
    menu->setProperty("x", at.x());
    menu->setProperty("y", at.y());
    QMetaObject::invokeMethod(menu, "open");
    return true;
}

}  // namespace velmo::gallery
