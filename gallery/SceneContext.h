#pragma once
// What a scene's set-up works with: a parent for the objects it makes (they live until
// the gallery ends), the properties handed to the scene's QML root, and named images the
// QML reads as "image://scene/<name>". Fakes (engine, HTTP servers, clock, folders) that
// a set-up starts are kept here too, so they outlive the set-up.
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QTemporaryDir>
#include <QVariantMap>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QQmlEngine;
class QQuickItem;

namespace velmo::gallery {

class SceneContext {
public:
    explicit SceneContext(QQmlEngine* engine);
    ~SceneContext();

    QQmlEngine* engine() const { return engine_; }
    // The parent of every object the set-up makes.
    QObject* owner() { return &owner_; }
    // Properties set on the scene's QML root when it is made.
    QVariantMap& properties() { return properties_; }
    // An image the QML shows as "image://scene/<name>".
    void setImage(const QString& name, const QImage& image);
    // A temporary folder that lives as long as the scene (made on first use).
    QString folder();
    // Runs once the scene's view is shown, for a state that only the shown page can be
    // driven into (a pick on the page, a press that starts work on the page's model).
    void afterShow(std::function<void(QQuickItem* root)> step) { afterShow_.push_back(std::move(step)); }
    void runAfterShow(QQuickItem* root) {
        for (auto& step : afterShow_)
            step(root);
    }
    // Opens, at `at` in its own parent, the menu (the `menu` property) of the item named
    // `itemName` below `root`; false when there is no such item or menu. An item with an
    // `openMenu()` function (a source chip) opens it where it places it itself.
    static bool openMenuOf(QQuickItem* root, const QString& itemName, QPointF at);
    // Declares a state the scene reaches later than its set-up (a list fetched from a fake
    // server, a report the keeper reads on its own): its picture is taken once every such
    // condition holds, and a grab fails when one never does. A condition on the shown
    // QML is a `sceneReady` property of the scene's root instead.
    void readyWhen(std::function<bool()> condition) { readyWhen_.push_back(std::move(condition)); }
    const std::vector<std::function<bool()>>& readyConditions() const { return readyWhen_; }
    // Keeps anything else alive for the scene's life.
    template <typename T>
    T* keep(std::shared_ptr<T> thing) {
        kept_.push_back(thing);
        return thing.get();
    }

private:
    QQmlEngine* engine_;
    QVariantMap properties_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::vector<std::shared_ptr<void>> kept_;
    std::vector<std::function<void(QQuickItem*)>> afterShow_;
    std::vector<std::function<bool()>> readyWhen_;
    // Declared last so it goes first: the objects made for the view may use the kept
    // fakes (a clock, a folder) while they end.
    QObject owner_;
};

}  // namespace velmo::gallery
