#pragma once
// The tray item as a desktop's StatusNotifierItem host sees it: an object on the session
// bus (`org.kde.StatusNotifierItem`, path "/StatusNotifierItem") that the
// StatusNotifierWatcher is told about. Its icon is the application's symbolic themed icon
// (one colour, which a panel tints to its own), with the brand mark's pixels for hosts
// that find no such icon; its tool tip shows the coloured icon; its title is "Velmo". A click
// (Activate, ContextMenu) pops up the tray menu where the host asks. Registration is
// asynchronous, so a watcher in this very process never waits on us.
#include <QDBusArgument>
#include <QList>
#include <QObject>
#include <QString>

#include "design/AppIcon.h"

class QMenu;

namespace velmo {

// One picture of the icon: width, height and ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray data;
};
using SniPixmaps = QList<SniPixmap>;
// The tool tip: icon name, pictures, title, text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

class StatusNotifierItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconName READ iconName CONSTANT)
    Q_PROPERTY(velmo::SniPixmaps IconPixmap READ iconPixmap CONSTANT)
    Q_PROPERTY(velmo::SniToolTip ToolTip READ toolTip CONSTANT)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* objectPath = "/StatusNotifierItem";

    StatusNotifierItem(QMenu* menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the bus and tells the watcher; again whenever a new watcher
    // comes. False when the session bus refuses the item's name.
    bool registerWithWatcher();
    // Takes the item off the bus.
    void unregister();
    bool registered() const { return registered_; }
    QString serviceName() const { return service_; }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("velmo"); }
    QString title() const { return QStringLiteral("Velmo"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return QString::fromLatin1(AppIcon::symbolicThemeName); }
    SniPixmaps iconPixmap() const { return pixmaps_; }
    SniToolTip toolTip() const { return {QString::fromLatin1(AppIcon::themeName), {}, title(), QString()}; }
    bool itemIsMenu() const { return false; }

public slots:
    void Activate(int x, int y);
    void ContextMenu(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewStatus(const QString& status);
    void NewToolTip();

private:
    QMenu* menu_;
    QString service_;
    SniPixmaps pixmaps_;
    bool registered_ = false;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::SniPixmap)
Q_DECLARE_METATYPE(velmo::SniToolTip)
