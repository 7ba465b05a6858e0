#include "app/VelmoApp.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/LaunchFlags.h"
#include "app/SchemeHandler.h"
#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineProcess.h"
#include "platform/FileModes.h"
#include "platform/Paths.h"
#include "platform/Endpoints.h"
#include "platform/Log.h"
#include "platform/SignalPipe.h"
#include "platform/SingleInstance.h"

namespace velmo {

namespace {

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    // Before anything is written: meetings, logs and settings are for the user alone.
    FileModes::restrictProcess();
    // X11 is the target; under Wayland the application runs on XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmo"));
    QApplication::setApplicationVersion(Endpoints::version());
    // A tray application: closing the last window does not end it.
    app->setQuitOnLastWindowClosed(false);
    return app;
}

}  // namespace

VelmoApp::VelmoApp(int& argc, char** argv) : app_(makeApplication(argc, argv)) {}

VelmoApp::~VelmoApp() {
    delegate_.reset();
    signals_.reset();
    instance_.reset();
    Log::flush();
}

int VelmoApp::run() {
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList given = arguments.mid(1);
    Log::info(QStringLiteral("launch: Velmo %1, pid %2").arg(Endpoints::version()).arg(::getpid()));

    instance_ = std::make_unique<SingleInstance>();
    const SingleInstance::Outcome outcome = instance_->claim(given);
    switch (outcome) {
    case SingleInstance::Outcome::handedOver:
        Log::flush();
        return 0;
    case SingleInstance::Outcome::failed:
        std::fprintf(stderr, "velmo: another instance owns %s but did not answer\n",
                     qPrintable(SingleInstance::serviceName));
        Log::flush();
        return 1;
    case SingleInstance::Outcome::owner:
    case SingleInstance::Outcome::alone:
    case SingleInstance::Outcome::beside:
        break;
    }
    const bool beside = outcome == SingleInstance::Outcome::beside;
    if (beside) {
        // Only launch flags may start an instance beside the running one; anything else
        // (a plain address, a typo) would otherwise become a second full application.
        const QStringList stray = CommandLine::stray(given);
        if (!stray.isEmpty()) {
            std::fprintf(stderr, "velmo: Velmo is already running, and these are not launch flags: %s (velmo --help lists them)\n",
                         qPrintable(stray.join(QLatin1Char(' '))));
            Log::info(QStringLiteral("launch refused: another instance runs and %1 argument(s) are not launch flags")
                          .arg(stray.size()));
            Log::flush();
            return 2;
        }
    }
    // Two writers never share one meetings folder or one engine index.
    const QString meetings = LaunchFlags::meetingsDir(arguments).isEmpty() ? Paths::meetingsDir()
                                                                          : LaunchFlags::meetingsDir(arguments);
    for (auto [lock, folder] : {std::pair{&meetingsLock_, meetings}, std::pair{&engineLock_, EngineLaunch::root()}}) {
        if (lock->acquire(folder))
            continue;
        std::fprintf(stderr,
                     "velmo: %s is in use by another Velmo (%s); quit it, or give this launch folders of its own "
                     "(--meetings-dir, VELMO_ROOT)\n",
                     qPrintable(Paths::display(folder)), qPrintable(lock->error()));
        Log::info(QStringLiteral("launch refused: ") + Paths::display(folder) + QStringLiteral(": ") + lock->error());
        Log::flush();
        return 1;
    }

    // Folders an earlier version (or a looser umask) left open to others are closed.
    FileModes::tighten({Paths::dataRoot(), meetings, Paths::peopleDir(), Paths::stateDir(),
                        QDir(Paths::stateDir()).filePath(QStringLiteral("reports")), Paths::configDir(),
                        EngineLaunch::root()});

    signals_ = std::make_unique<SignalPipe>();
    QObject::connect(signals_.get(), &SignalPipe::received, app_.get(), [](int number) {
        Log::info(QStringLiteral("quit on ") + SignalPipe::name(number));
        QCoreApplication::quit();
    });

    // The instance that owns the session's name is the one the browser's callback reaches.
    if (instance_->ownsName())
        SchemeHandler::install();

    delegate_ = std::make_unique<AppDelegate>(arguments);
    AppDelegate* delegate = delegate_.get();
    // Housekeeping belongs to the owner of the bus name (or to a process with no bus).
    delegate->setMayKeepHouse(instance_->ownsName() || !QDBusConnection::sessionBus().isConnected());
    // The engine log belongs to the instance that owns the session's name.
    delegate->engine()->setKeepsLog(!beside);
    QObject::connect(instance_.get(), &SingleInstance::reopenRequested, delegate,
                     [delegate]() { delegate->applicationShouldHandleReopen(); });
    QObject::connect(instance_.get(), &SingleInstance::urlReceived, delegate,
                     [delegate](const QString& url) { delegate->openURLs({url}); });
    QObject::connect(app_.get(), &QCoreApplication::aboutToQuit, delegate,
                     [delegate]() { delegate->applicationWillTerminate(); });

    // The launch runs once the event loop has started.
    QTimer::singleShot(0, delegate, [delegate]() { delegate->applicationDidFinishLaunching(); });
    if (SingleInstance::classify(given) == SingleInstance::Launch::urls)
        QTimer::singleShot(0, delegate, [delegate, given]() { delegate->openURLs(given); });

    const int status = app_->exec();
    // The name goes first, so a new launch after this point starts afresh.
    instance_->release();
    Log::info(QStringLiteral("exit %1").arg(status));
    Log::flush();
    return status;
}

}  // namespace velmo
