#include "platform/UrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <atomic>

#include "platform/DetachedProgram.h"
#include "platform/Log.h"

namespace velmo {

namespace {

std::atomic<UrlOpener*> installedOpener{nullptr};

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

bool askXdgMime(const QString& scheme) {
    // Arguments as a list: the scheme is never seen by a shell.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    if (!query.waitForStarted(2000))
        return false;
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(500);
        return false;
    }
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

UrlOpener& UrlOpener::current() {
    if (UrlOpener* o = installedOpener.load())
        return *o;
    static SystemUrlOpener system;
    return system;
}

void UrlOpener::install(UrlOpener* opener) { installedOpener.store(opener); }

bool UrlOpener::isWebLink(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool UrlOpener::openWebLink(const QUrl& url) {
    if (!isWebLink(url)) {
        Log::info(QStringLiteral("link not opened: scheme \"%1\" is not http or https").arg(url.scheme()));
        return false;
    }
    return current().open(url);
}

SystemUrlOpener::SystemUrlOpener(QDBusConnection bus, DesktopOpen desktopOpen,
                                 std::function<bool(const QString&)> handlerQuery)
    : bus_(std::move(bus)), desktopOpen_(std::move(desktopOpen)), handlerQuery_(std::move(handlerQuery)) {
    if (!desktopOpen_)
        // xdg-open, as the toolkit's own opener would run it, but under the session's mask.
        desktopOpen_ = [](const QUrl& url) {
            return DetachedProgram::start(QStringLiteral("xdg-open"),
                                          {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
        };
    if (!handlerQuery_)
        handlerQuery_ = askXdgMime;
}

bool SystemUrlOpener::open(const QUrl& url) {
    if (!url.isValid())
        return false;
    return desktopOpen_(url);
}

bool SystemUrlOpener::hasHandler(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file"))
        return true;
    return handlerQuery_(scheme);
}

bool SystemUrlOpener::reveal(const QString& path, std::function<void(bool shown)> shown) {
    if (!shown)
        shown = [](bool) {};
    const QFileInfo info(path);
    if (!info.exists()) {
        shown(false);
        return false;
    }
    const QUrl fileUrl = QUrl::fromLocalFile(info.absoluteFilePath());
    const QUrl folderUrl = QUrl::fromLocalFile(info.absolutePath());
    DesktopOpen fallback = desktopOpen_;
    // Opening the folder shows it in the file manager; the file itself is never handed
    // to an application, so a script from an indexed repository cannot run this way.
    auto openFolder = [fallback, folderUrl, shown]() {
        const bool opened = fallback(folderUrl);
        if (!opened)
            Log::info(QStringLiteral("no file manager opened the folder"));
        shown(opened);
    };
    if (!bus_.isConnected()) {
        openFolder();
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{fileUrl.toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openFolder, shown](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            Log::info(QStringLiteral("file manager did not answer (%1); opening the folder").arg(reply.error().name()));
            openFolder();
        } else {
            shown(true);
        }
        w->deleteLater();
    });
    return true;
}

}  // namespace velmo
