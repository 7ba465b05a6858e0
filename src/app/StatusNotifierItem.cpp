/*
 * Offers the menu and icon on the session bus as a StatusNotifierItem. The constructor prepares
 * the bus name and the pixmaps. registerWithWatcher() claims the name, exports the object and
 * announces it to the watcher, and unregister() undoes the first two. registered_ records whether
 * the name is held, so both can be called repeatedly.
 */
#include "app/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMenu>
#include <QtEndian>

#include "design/AppIcon.h"
#include "platform/Log.h"

namespace velmo {

// The order of the fields is the wire format, so the reader below must take them in the same
// order; change both together.
QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.data;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.data;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t) {
    a.beginStructure();
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

namespace {

// Packs an image as the protocol wants it: rows without padding, four bytes a pixel, in the order
// alpha, red, green, blue. A 22 by 22 image takes 1936 bytes.
SniPixmap pixmapOf(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    SniPixmap p{image.width(), image.height(), QByteArray()};
    p.data.resize(qsizetype(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<quint32*>(p.data.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return p;
}

// Keeps bus names apart within one process, where the process id is the same: the first item's
// name ends in -1, the next in -2.
int nextItem = 0;

}  // namespace

StatusNotifierItem::StatusNotifierItem(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    // QtDBus must know these types before it can send properties that hold them; the static runs
    // this once per process.
    static const bool typesRegistered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)typesRegistered;
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++nextItem);
    // Several sizes are offered so that the tray can pick the one closest to its own.
    for (int side : {16, 22, 32, 48})
        pixmaps_.append(pixmapOf(AppIcon::image(side)));
}

StatusNotifierItem::~StatusNotifierItem() { unregister(); }

bool StatusNotifierItem::registerWithWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!registered_) {
        // On refusal registered_ stays false, so a later call tries the name again.
        if (!bus.registerService(service_)) {
            Log::info(QStringLiteral("status item: the session bus refused %1").arg(service_));
            return false;
        }
        bus.registerObject(QString::fromLatin1(objectPath), this,
                           QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots |
                               QDBusConnection::ExportAllSignals);
        registered_ = true;
    }
    // Reached on every call, also when the name is already held, because a restarted watcher has
    // to be told anew.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QStringLiteral("/StatusNotifierWatcher"),
                                                       QString::fromLatin1(watcherService),
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    // The reply is not awaited: true means the request was sent, not that a watcher took the item.
    bus.asyncCall(call);
    return true;
}

void StatusNotifierItem::unregister() {
    // Lets the destructor and a change of tray both call this without tracking whether the item
    // was ever registered.
    if (!registered_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(objectPath));
    bus.unregisterService(service_);
    registered_ = false;
}

// The tray's main click opens the same menu as its context click, at the position the tray passes.
void StatusNotifierItem::Activate(int x, int y) { ContextMenu(x, y); }

void StatusNotifierItem::ContextMenu(int x, int y) {
    if (menu_)
        menu_->popup(QPoint(x, y));
}

void StatusNotifierItem::SecondaryActivate(int, int) {}

void StatusNotifierItem::Scroll(int, const QString&) {}

}  // namespace velmo
