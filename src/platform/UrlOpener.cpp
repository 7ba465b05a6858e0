#include "platform/UrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <memory>

#include "platform/DetachedProgram.h"
#include "platform/FileModes.h"
#include "platform/Log.h"

namespace velmo {

namespace {

std::atomic<UrlOpener*> installedOpener{nullptr};

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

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

SystemUrlOpener::SystemUrlOpener(QDBusConnection bus, DesktopOpen desktopOpen, QStringList handlerQuery)
    : bus_(std::move(bus)), desktopOpen_(std::move(desktopOpen)), handlerQuery_(std::move(handlerQuery)) {
    if (!desktopOpen_) {
        // xdg-open, as the toolkit's own opener would run it, but under the session's mask.
        desktopOpen_ = [](const QUrl& url) {
            return DetachedProgram::start(QStringLiteral("xdg-open"),
                                          {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
        };
        hearsXdgOpen_ = true;
    }
    if (handlerQuery_.isEmpty())
        handlerQuery_ = {QStringLiteral("xdg-mime"), QStringLiteral("query"), QStringLiteral("default")};
}

bool SystemUrlOpener::open(const QUrl& url) {
    if (!url.isValid())
        return false;
    return desktopOpen_(url);
}

void SystemUrlOpener::askHandler(const QUrl& url, QObject* context, std::function<void(bool has)> answer) {
    if (!url.isValid() || url.scheme().isEmpty()) {
        answer(false);
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file")) {
        answer(true);
        return;
    }
    // The desktop's answer comes from a program (xdg-mime, a shell script that may take its
    // time on a busy machine): it runs beside the application, answered once, by the
    // program or by the bound, whichever comes first.
    auto* query = new QProcess(context);
    auto told = std::make_shared<bool>(false);
    // A QProcess ends its program as it goes (with its asker): that end is no answer.
    auto tell = [query, told, asker = QPointer<QObject>(context), hasAsker = context != nullptr,
                 answer = std::move(answer)](bool has) {
        if (std::exchange(*told, true) || (hasAsker && !asker))
            return;
        answer(has);
        query->deleteLater();
    };
    QObject::connect(query, &QProcess::finished, query, [query, tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0 && !query->readAllStandardOutput().trimmed().isEmpty());
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            tell(false);
    });
    QTimer::singleShot(kHandlerWaitMs, query, [query, tell, scheme] {
        Log::info(QStringLiteral("no answer in time on what opens %1 addresses").arg(scheme));
        tell(false);
        query->kill();
    });
    // Arguments as a list: the scheme is never seen by a shell.
    query->start(handlerQuery_.first(), handlerQuery_.mid(1) + QStringList{QStringLiteral("x-scheme-handler/") + scheme});
}

namespace {

// Opens `folder` and tells `shown` whether it was: with xdg-open (`hearsXdgOpen`), only once
// it has ended well (it is started, never waited for); else as `desktopOpen` says.
void openFolderOf(bool hearsXdgOpen, const SystemUrlOpener::DesktopOpen& desktopOpen, const QUrl& folder,
                const std::function<void(bool shown)>& shown) {
    if (!hearsXdgOpen) {
        const bool opened = desktopOpen(folder);
        if (!opened)
            Log::info(QStringLiteral("no file manager opened the folder"));
        shown(opened);
        return;
    }
    // xdg-open that started has shown nothing yet: with no application for folders it ends
    // with 3 and no window. The folder counts as shown only once it has ended well.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        Log::info(QStringLiteral("no file manager opened the folder: xdg-open is not installed"));
        shown(false);
        return;
    }
    auto* opening = new QProcess();
    opening->setStandardOutputFile(QProcess::nullDevice());
    opening->setStandardErrorFile(QProcess::nullDevice());
    auto told = std::make_shared<bool>(false);
    auto tell = [told, shown](bool opened) {
        if (!std::exchange(*told, true))
            shown(opened);
    };
    QObject::connect(opening, &QProcess::finished, opening, [opening, tell](int code, QProcess::ExitStatus status) {
        const bool well = status == QProcess::NormalExit && code == 0;
        if (!well)
            Log::info(QStringLiteral("no file manager opened the folder: xdg-open ended with %1").arg(code));
        tell(well);
        opening->deleteLater();
    });
    QObject::connect(opening, &QProcess::errorOccurred, opening, [opening, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        Log::info(QStringLiteral("no file manager opened the folder: xdg-open did not start"));
        tell(false);
        opening->deleteLater();
    });
    // Not heard in time: not shown, as far as anyone knows. It runs on (it may be the file
    // manager itself) and goes once it ends.
    QTimer::singleShot(SystemUrlOpener::kRevealWaitMs, opening, [tell] {
        Log::info(QStringLiteral("xdg-open has not ended: the folder is not known to be shown"));
        tell(false);
    });
    const QStringList arguments{folder.toLocalFile()};
    if (const std::optional<mode_t> mask = FileModes::sessionMask())
        opening->start(QStringLiteral("/bin/sh"), DetachedProgram::maskedArguments(*mask, program, arguments));
    else
        opening->start(program, arguments);
}

}  // namespace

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
    // Opening the folder shows it in the file manager; the file itself is never handed
    // to an application, so a script from an indexed repository cannot run this way.
    auto openFolder = [hears = hearsXdgOpen_, desktopOpen = desktopOpen_, folderUrl, shown]() {
        openFolderOf(hears, desktopOpen, folderUrl, shown);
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
