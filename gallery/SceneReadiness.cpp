#include "SceneReadiness.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlContext>
#include <QQmlListReference>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include "AnimationWatch.h"

namespace velmo::gallery {

namespace {

// The values of the QML enums read here.
constexpr int loading = 2;  // Loader.Loading, Image.Loading

// "ConnectorScene in ConnectorScene.qml", "QQuickBehavior in MutePickerSheet.qml", and
// the object's name when it has one.
QString named(const QObject* o) {
    QString type = QString::fromLatin1(o->metaObject()->className());
    type.remove(QRegularExpression(QStringLiteral("_QMLTYPE_\\d+$")));
    const QQmlContext* context = qmlContext(o);
    if (context && context->baseUrl().isValid())
        type += QStringLiteral(" in ") + context->baseUrl().fileName();
    const QString name = o->objectName();
    return name.isEmpty() ? type : type + QStringLiteral(" \"") + name + QLatin1Char('"');
}

// Every object of the window: the items and what each holds as children (timers,
// animations, popups and their items under the overlay).
void visit(QObject* o, QSet<QObject*>& seen, const std::function<void(QObject*)>& f) {
    if (!o || seen.contains(o))
        return;
    seen.insert(o);
    f(o);
    for (QObject* child : o->children())
        visit(child, seen, f);
    if (auto* item = qobject_cast<QQuickItem*>(o))
        for (QQuickItem* child : item->childItems())
            visit(child, seen, f);
}

bool behaviorAtTarget(const QObject* behavior) {
    if (!behavior->property("enabled").toBool())
        return true;
    const QVariant target = behavior->property("targetValue");
    const auto property = behavior->property("targetProperty").value<QQmlProperty>();
    return !target.isValid() || !property.isValid() || property.read() == target;
}

}  // namespace

bool SceneReadiness::endless(QObject* animation) {
    if (animation->inherits("QQuickFrameAnimation"))
        return true;
    // Animation.Infinite is -2, but an animation keeps any count below 0 as -1.
    if (animation->property("loops").toInt() < 0)
        return true;
    // A group's members are its `animations` list; they run only as the group runs, so
    // their own `running` stays false.
    const QQmlListReference members(animation, "animations");
    for (qsizetype i = 0; members.isValid() && i < members.count(); ++i)
        if (QObject* member = members.at(i); member && endless(member))
            return true;
    return false;
}

SceneReadiness::SceneReadiness(QQuickWindow* window, QUrl sceneFile, std::vector<std::function<bool()>> conditions,
                               const AnimationWatch* animations)
    : window_(window), sceneFile_(std::move(sceneFile)), conditions_(std::move(conditions)), animations_(animations) {
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        ++frames_;
        if (animations_)
            ticksAtFrame_ = animations_->ticks();
    });
}

SceneReadiness::~SceneReadiness() = default;

QString SceneReadiness::pending() const {
    if (!window_)
        return QStringLiteral("the window is gone");
    if (frames_ == 0)
        return QStringLiteral("the window has not drawn a frame");
    for (std::size_t i = 0; i < conditions_.size(); ++i)
        if (!conditions_[i]())
            return QStringLiteral("the scene's condition %1 does not hold").arg(i + 1);
    QString why;
    bool anyEndless = false;
    QSet<QObject*> seen;
    visit(window_->contentItem(), seen, [&](QObject* o) {
        if (!why.isEmpty())
            return;
        if (o->metaObject()->indexOfProperty("sceneReady") >= 0 && !o->property("sceneReady").toBool())
            why = named(o) + QStringLiteral(" is not ready");
        else if ((o->inherits("QQuickLoader") || o->inherits("QQuickImageBase")) && o->property("status").toInt() == loading)
            why = named(o) + QStringLiteral(" is loading");
        else if (o->inherits("QQmlTimer") && o->property("running").toBool() && qmlContext(o) &&
                 qmlContext(o)->baseUrl() == sceneFile_)
            why = QStringLiteral("the scene's timer has still to fire");
        else if (o->inherits("QQuickTransition") && o->property("running").toBool())
            why = named(o) + QStringLiteral(" runs");
        else if (o->inherits("QQuickBehavior") && !behaviorAtTarget(o))
            why = named(o) + QStringLiteral(" has not reached its value");
        else if ((o->inherits("QQuickAbstractAnimation") || o->inherits("QQuickFrameAnimation")) &&
                 o->property("running").toBool()) {
            if (endless(o))
                anyEndless = true;
            else
                why = named(o) + QStringLiteral(" runs");
        }
    });
    if (!why.isEmpty())
        return why;
    // With an endless animation on, the driver never stops: the finite ones were looked
    // at one by one above. Ticks that draw nothing change nothing the picture shows.
    constexpr qint64 stillTicks = 60;
    if (!anyEndless && animations_ && animations_->isRunning() && animations_->ticks() - ticksAtFrame_ < stillTicks)
        return QStringLiteral("an animation runs");
    return {};
}

QString SceneReadiness::wait(int ms) {
    QElapsedTimer clock;
    clock.start();
    QString why;
    int readyInRow = 0;
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    connect(&check, &QTimer::timeout, &loop, [&] {
        why = pending();
        readyInRow = why.isEmpty() ? readyInRow + 1 : 0;
        if (readyInRow >= 2 || clock.elapsed() >= ms)
            loop.quit();
    });
    check.start();
    loop.exec();
    return why;
}

}  // namespace velmo::gallery
