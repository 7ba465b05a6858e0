#include "app/VelmoApp.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/FolderNoticeWindow.h"
#include "app/LaunchFlags.h"
#include "app/LaunchFolders.h"
#include "app/LaunchSettings.h"
#include "app/ReadOnlyLaunch.h"
#include "app/SchemeHandler.h"
#include "app/StatusItem.h"
#include "app/StatusNotifierItem.h"
#include "archive/store/HousekeepingLock.h"
#include "design/AppIcon.h"
#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineProcess.h"
#include "platform/FileModes.h"
#include "platform/Json.h"
#include "platform/KoreanFormats.h"
#include "platform/Paths.h"
#include "platform/CurlTransport.h"
#include "platform/ProxyRule.h"
#include "platform/RendererChoice.h"
#include "platform/Endpoints.h"
#include "platform/ExitDeadline.h"
#include "platform/LeakCheck.h"
#include "platform/Log.h"
#include "platform/ProcessEnding.h"
#include "platform/SignalPipe.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    // Before anything is written: meetings, logs and settings are for the user alone.
    FileModes::restrictProcess();
    // Qt's warnings (a view's among them) reach the log as well as standard error, so a
    // problem report carries them.
    Log::captureQtMessages();
    // X11 is the target; under Wayland the application runs on XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // A window's update is drawn on the next pass of the event loop, not after Qt's
    // default 5 ms wait: that wait woke the idle main thread once more for every frame.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    // Windows drawn by the processor send their pixels over the X connection instead of
    // through shared memory: before painting over a region it had shared, Qt waits for
    // the X server to answer a round trip, which woke the idle main thread once more for
    // every frame of the breathing eyes. Scrolling a large window costs no more this way
    // (measured under Xvfb); windows drawn with GL do not use either path.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    KoreanFormats::lend();
    auto app = std::make_unique<QApplication>(argc, argv);
    KoreanFormats::giveBack();
    QApplication::setApplicationName(QStringLiteral("velmo"));
    // No display name: the platform would append it to every window's title ("… — Velmo").
    // Every window carries the application's icon.
    QApplication::setWindowIcon(AppIcon::icon());
    QApplication::setApplicationVersion(Endpoints::version());
    // A tray application: closing the last window does not end it.
    app->setQuitOnLastWindowClosed(false);
    return app;
}

}  // namespace

VelmoApp::VelmoApp(int& argc, char** argv) : app_(makeApplication(argc, argv)) {}

VelmoApp::~VelmoApp() { close(); }

void VelmoApp::close() {
    notice_.reset();
    delegate_.reset();
    signals_.reset();
    instance_.reset();
    Log::flush();
}

void VelmoApp::exit(int status) {
    // A request with a body goes through Qt's network access, which looks the host's name
    // up on QHostInfo's own thread pool with the system's blocking getaddrinfo. Destroying
    // the application (and the process's statics after it) waits for those threads, and a
    // lookup waiting on a name server that does not answer holds that wait for the
    // resolver's whole time-out, long after the last line of the log. By now everything
    // is saved, the engine has ended and the log is flushed: the process ends here, after
    // our own workers (as the application's end would wait for them) and the standard
    // streams, and leaves the lookups unjoined.
    // From here, only a disk that does not take the writes still on their way (a sync inside
    // the system, which nothing cuts short) can keep the process, and with it its folders'
    // locks: a launch meanwhile reads why.
    FolderLock::noteEnding(QDateTime::currentDateTimeUtc(), Paths::runtimeDir());
    QThreadPool::globalInstance()->waitForDone();
    // A sanitized build checks for leaks here: the end skips the exit hook that would.
    const int ending = LeakCheck::beforeExit(status);
    std::fflush(nullptr);
    std::_Exit(ending);
}

namespace {
// The signals that quit Velmo.
sigset_t quitSignals() {
    sigset_t quitting;
    sigemptyset(&quitting);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&quitting, number);
    return quitting;
}
}  // namespace

void VelmoApp::holdQuitSignals() {
    const sigset_t quitting = quitSignals();
    ::pthread_sigmask(SIG_BLOCK, &quitting, nullptr);
}

void VelmoApp::quitOnSignals() {
    if (signals_)
        return;
    signals_ = std::make_unique<SignalPipe>();
    // A quit held until now (holdQuitSignals) comes in here, and is taken in order.
    const sigset_t quitting = quitSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &quitting, nullptr);
    QObject::connect(signals_.get(), &SignalPipe::received, app_.get(), [](int number) {
        Log::info(QStringLiteral("quit on ") + SignalPipe::name(number));
        QCoreApplication::quit();
    });
}

void VelmoApp::tellSilentDisk(const QString& folder, bool slow) {
    const QString shown = Paths::display(folder);
    std::fputs(LaunchFolders::silentLine(shown, slow).toUtf8().constData(), stderr);
    std::fflush(stderr);
    // The line goes to the log's writer; when the log's own folder is the one whose disk
    // does not answer, nothing waits for it (the terminal and the window say it).
    if (!slow && QDir::cleanPath(folder) == QDir::cleanPath(QFileInfo(Log::filePath()).path()))
        Log::diskDoesNotAnswer();
    if (slow)
        Log::info(QStringLiteral("launch refused: the disk of %1 answers too slowly (not done within %2 s)")
                      .arg(shown)
                      .arg(LaunchFolders::kSlowBound.count() / 1000.0));
    else
        Log::info(QStringLiteral("launch refused: the disk of %1 does not answer (nothing within %2 s)")
                      .arg(shown)
                      .arg(LaunchFolders::kAnswerBound.count() / 1000.0));
}

int VelmoApp::refuseSilentDisk(const QString& folder, bool slow) {
    // A signal from here on closes the notice in order, as it quits a running Velmo.
    quitOnSignals();
    tellSilentDisk(folder, slow);
    return showSilentDisk(folder, slow);
}

int VelmoApp::refuseWaiting(const QString& meetings, const std::optional<FolderLock::Ending>& meetingsEnding,
                            const std::optional<FolderLock::Ending>& engineEnding) {
    // The remedy frees every folder that Velmo holds, so that following it starts Velmo.
    const QStringList remedies = ReadOnlyLaunch::remedies(meetingsEnding.has_value(), engineEnding.has_value());
    const QString shown = Paths::display(meetingsEnding ? meetings : EngineLaunch::root());
    const FolderLock::Ending& ending = meetingsEnding ? *meetingsEnding : *engineEnding;
    std::fputs(ReadOnlyLaunch::inUseLine(shown, QString(), remedies, ending).toUtf8().constData(), stderr);
    Log::info(QStringLiteral("launch refused: %1: held by Velmo %2, waiting for the disk since %3")
                  .arg(shown)
                  .arg(ending.pid)
                  .arg(json::formatDate(ending.at)));
    Log::flush();
    return showRefusal(ReadOnlyLaunch::inUseHeading(shown, ending), ReadOnlyLaunch::inUseMessage(remedies, ending));
}

void VelmoApp::chooseRenderer() {
    if (pacer_)
        return;
    // Before the first window (the folder notice may be one): where GL would be drawn by
    // the processor, Qt Quick draws with its software renderer instead.
    RendererChoice::choose();
    pacer_ = std::make_unique<FramePacer>(Clock::system());
}

int VelmoApp::showSilentDisk(const QString& folder, bool slow) {
    // What the notice shows takes the settings' defaults when their disk is the silent one.
    if (QDir::cleanPath(folder) == QDir::cleanPath(Paths::configDir()))
        UserDefaults::standardOnNoFile();
    // The notice's view compiles without the toolkit's cache of compiled views when the
    // cache's disk is the one: looking for it there would hold the window.
    if (QDir::cleanPath(folder) == QDir::cleanPath(Paths::cacheDir()))
        qputenv("QML_DISABLE_DISK_CACHE", "1");
    const QString shown = Paths::display(folder);
    return showRefusal(LaunchFolders::silentHeading(shown, slow), LaunchFolders::silentMessage(slow));
}

int VelmoApp::showRefusal(const QString& heading, const QString& message) {
    quitOnSignals();
    // A launch from the menu or at login has no terminal to read: the notice is a window,
    // which stays until it is closed (or a signal ends it).
    if (::isatty(STDERR_FILENO) && !AppDelegate::launchedAsLoginItem()) {
        Log::flush();
        return 1;
    }
    chooseRenderer();
    notice_ = std::make_unique<FolderNoticeWindow>(heading, message);
    if (!notice_->show())
        return 1;
    QObject::connect(notice_.get(), &FolderNoticeWindow::closed, app_.get(), &QCoreApplication::quit, Qt::QueuedConnection);
    if (instance_)
        QObject::connect(instance_.get(), &SingleInstance::reopenRequested, notice_.get(),
                         [notice = notice_.get()] { notice->show(); });
    app_->exec();
    notice_.reset();
    if (instance_)
        instance_->release();
    Log::info(QStringLiteral("exit 1"));
    return 1;
}

int VelmoApp::run() {
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList given = arguments.mid(1);
    Log::info(QStringLiteral("launch: Velmo %1, pid %2").arg(Endpoints::version()).arg(::getpid()));
    // Every request of the toolkit takes the proxy libcurl's requests take.
    ProxyRule::install();

    instance_ = std::make_unique<SingleInstance>();
    const SingleInstance::Outcome outcome = instance_->claim(given);
    switch (outcome) {
    case SingleInstance::Outcome::handedOver: {
        Log::flush();
        // The running Velmo read its settings when it started: those given to this launch,
        // with an address or without, would be lost without a word unless the running one
        // has them already.
        const std::optional<qint64> owner = instance_->ownerPid();
        const QStringList unapplied =
            LaunchSettings::unapplied(QProcessEnvironment::systemEnvironment(),
                                      owner ? LaunchSettings::environmentOf(*owner) : std::nullopt);
        if (unapplied.isEmpty())
            return 0;
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const bool watcher = bus && bus->isServiceRegistered(QString::fromLatin1(StatusNotifierItem::watcherService));
        const bool tray = StatusItem::hostFor(watcher, QSystemTrayIcon::isSystemTrayAvailable()) != StatusItem::Host::none;
        const QString note =
            LaunchSettings::note(unapplied, tray, Paths::display(Endpoints::overlayFiles().constLast()));
        std::fputs(note.toUtf8().constData(), stderr);
        return 1;
    }
    case SingleInstance::Outcome::failed: {
        // A Velmo cut short at the end of its quit, its writes still waiting for the disk,
        // keeps its name on the bus as it keeps its folders: it is told as that, not as an
        // instance to quit.
        const QString meetings = LaunchFlags::meetingsDir(arguments).isEmpty() ? Paths::meetingsDir()
                                                                              : LaunchFlags::meetingsDir(arguments);
        // Its notes are read off this thread, aside first: its lock files wait on a disk that
        // may not answer.
        const LaunchFolders::Endings endings = LaunchFolders::endings({meetings, EngineLaunch::root(), {}});
        if (!endings.silent.isEmpty())
            return refuseSilentDisk(endings.silent, endings.slow);
        if (endings.meetings || endings.engine)
            return refuseWaiting(meetings, endings.meetings, endings.engine);
        // The words reach a launch from the menu too, which has no terminal.
        const std::optional<qint64> owner = instance_->ownerPid();
        const QString line = ReadOnlyLaunch::silentOwnerLine(SingleInstance::serviceName, owner);
        std::fputs(line.toUtf8().constData(), stderr);
        Log::info(QStringLiteral("launch refused: ") + line.trimmed().mid(7));
        Log::flush();
        return showRefusal(ReadOnlyLaunch::silentOwnerHeading(), ReadOnlyLaunch::silentOwnerMessage(owner));
    }
    case SingleInstance::Outcome::owner:
    case SingleInstance::Outcome::alone:
    case SingleInstance::Outcome::beside:
        break;
    }
    chooseRenderer();
    // Wrong arguments never get this far (the command line refuses them before anything
    // starts), so a launch beside the running instance has only launch flags.
    const bool beside = outcome == SingleInstance::Outcome::beside;
    // Two writers never share one meetings folder or one engine index.
    const QString meetings = LaunchFlags::meetingsDir(arguments).isEmpty() ? Paths::meetingsDir()
                                                                          : LaunchFlags::meetingsDir(arguments);
    // The people folder holds the meetings' voice prints: it has no lock of its own (the
    // meetings folder's stands for it), but a folder that takes no new file is read-only
    // all the same.
    const QString people = LaunchFlags::peopleDir(arguments).isEmpty() ? Paths::peopleDir()
                                                                      : LaunchFlags::peopleDir(arguments);
    // A Velmo still ending that holds the folders is found where the disk it waits for
    // cannot hide it: the notes it left aside, off that disk.
    const LaunchFolders::Endings waiting = LaunchFolders::waiting({meetings, EngineLaunch::root(), people});
    if (!waiting.silent.isEmpty())
        return refuseSilentDisk(waiting.silent, waiting.slow);
    if (waiting.meetings || waiting.engine)
        return refuseWaiting(meetings, waiting.meetings, waiting.engine);
    // The folders are first touched off this thread: a disk that does not answer holds
    // that touch inside the system, and the launch says so rather than wait with it.
    LaunchFolders::Outcome touched = LaunchFolders::touch({meetings, EngineLaunch::root(), people});
    if (!touched.touched)
        return refuseSilentDisk(touched.silent, touched.slow);
    meetingsLock_ = std::move(touched.touched->meetingsLock);
    engineLock_ = std::move(touched.touched->engineLock);
    // A folder that cannot be written is told apart from one another Velmo holds: its
    // notice is a window (a launch from the menu has no terminal), and when the meetings
    // can still be read they open read-only, starting a meeting off.
    struct Held {
        FolderLock::Failure failure;
        QString error;
        QString folder;
        std::optional<FolderLock::Ending> ending;
    };
    const Held folders[] = {
        Held{meetingsLock_->failure(), meetingsLock_->error(), meetings, touched.touched->meetingsEnding},
        Held{engineLock_->failure(), engineLock_->error(), EngineLaunch::root(), touched.touched->engineEnding},
        Held{touched.touched->peopleFailure, touched.touched->peopleError, people, std::nullopt}};
    QList<FolderLock::Failure> failures;
    for (const Held& held : folders)
        failures.append(held.failure);
    const ReadOnlyLaunch::Outcome access = ReadOnlyLaunch::decide(failures, touched.touched->meetingsReadable);
    if (access == ReadOnlyLaunch::Outcome::inUse) {
        // The remedy frees every folder that is held, so that following it starts Velmo.
        auto taken = [](const Held& held) {
            return held.failure == FolderLock::Failure::inUse || held.failure == FolderLock::Failure::other;
        };
        const QStringList remedies = ReadOnlyLaunch::remedies(taken(folders[0]), taken(folders[1]));
        for (const Held& held : folders) {
            if (!taken(held))
                continue;
            const QString shown = Paths::display(held.folder);
            // A Velmo that has quit but whose writes still wait for the disk cannot be quit:
            // its note says so, and since when.
            std::fputs(ReadOnlyLaunch::inUseLine(shown, held.error, remedies, held.ending).toUtf8().constData(), stderr);
            Log::info(QStringLiteral("launch refused: ") + shown + QStringLiteral(": ") +
                      (held.ending ? QStringLiteral("held by Velmo %1, waiting for the disk since %2")
                                         .arg(held.ending->pid)
                                         .arg(json::formatDate(held.ending->at))
                                   : held.error));
            Log::flush();
            // A plain launch from the menu meets a Velmo still ending (a running one takes
            // the launch over): its words reach that launch too.
            if (held.ending)
                return showRefusal(ReadOnlyLaunch::inUseHeading(shown, held.ending),
                                   ReadOnlyLaunch::inUseMessage(remedies, held.ending));
            return 1;
        }
    }
    quitOnSignals();
    if (access == ReadOnlyLaunch::Outcome::readOnly || access == ReadOnlyLaunch::Outcome::refused) {
        const bool readOnly = access == ReadOnlyLaunch::Outcome::readOnly;
        const Held& first = *std::find_if(std::begin(folders), std::end(folders), [](const Held& held) {
            return held.failure == FolderLock::Failure::notWritable || held.failure == FolderLock::Failure::notFolder;
        });
        const char* outcome = readOnly ? "; the meetings open read-only" : "";
        const QString after = readOnly ? QStringLiteral("; meetings read-only") : QStringLiteral("; launch refused");
        if (first.failure == FolderLock::Failure::notFolder) {
            // What is wrong is named: a file (or anything else) where a folder belongs.
            const QString shown = Paths::display(FolderLock::notAFolder(first.folder).value_or(first.folder));
            std::fprintf(stderr, "velmo: %s is not a folder, so %s cannot be made%s\n", qPrintable(shown),
                         qPrintable(Paths::display(first.folder)), outcome);
            Log::info(QStringLiteral("data folder not a folder: ") + shown + after);
            notice_ = std::make_unique<FolderNoticeWindow>(ReadOnlyLaunch::notFolderHeading(shown),
                                                           ReadOnlyLaunch::notFolderMessage(readOnly));
        } else {
            const QString shown = Paths::display(first.folder);
            std::fprintf(stderr, "velmo: %s cannot be written (%s)%s\n", qPrintable(shown), qPrintable(first.error), outcome);
            Log::info(QStringLiteral("data folder not writable: ") + shown + QStringLiteral(": ") + first.error + after);
            notice_ = std::make_unique<FolderNoticeWindow>(ReadOnlyLaunch::heading(shown), ReadOnlyLaunch::message(readOnly));
        }
        if (!readOnly) {
            // Nothing to open: the notice stays until it is closed (or a signal ends it).
            if (!notice_->show()) {
                Log::flush();
                return 1;
            }
            QObject::connect(notice_.get(), &FolderNoticeWindow::closed, app_.get(), &QCoreApplication::quit,
                             Qt::QueuedConnection);
            // A later launch from the menu brings the notice back to the front.
            QObject::connect(instance_.get(), &SingleInstance::reopenRequested, notice_.get(),
                             [notice = notice_.get()] { notice->show(); });
            app_->exec();
            notice_.reset();
            instance_->release();
            Log::info(QStringLiteral("exit 1"));
            Log::flush();
            return 1;
        }
    }

    // Velmo's own folders that an earlier version (or a looser umask) left open to others
    // are closed. A folder the user named (--meetings-dir, --people-dir, VELMO_ROOT, and the
    // people folder beside a named meetings folder) keeps the mode it has: Velmo's files in
    // it are private all the same, and the folders it makes there are.
    QStringList own{Paths::dataRoot(), Paths::stateDir(), QDir(Paths::stateDir()).filePath(QStringLiteral("reports")),
                    Paths::configDir()};
    if (LaunchFlags::meetingsDir(arguments).isEmpty()) {
        own.append(meetings);
        if (LaunchFlags::peopleDir(arguments).isEmpty())
            own.append(people);
    }
    if (QDir::cleanPath(EngineLaunch::root()) == QDir::cleanPath(Paths::dataRoot()))
        own << QDir(Paths::dataRoot()).filePath(QStringLiteral("index")) << QDir(Paths::dataRoot()).filePath(QStringLiteral("data"));
    FileModes::tighten(own);

    // The instance that owns the session's name is the one the browser's callback reaches.
    if (instance_->ownsName())
        SchemeHandler::install();

    delegate_ = std::make_unique<AppDelegate>(arguments);
    AppDelegate* delegate = delegate_.get();
    // Housekeeping belongs to the owner of the bus name (or to a process with no bus), and
    // never to a process whose folders cannot be written.
    const bool readOnly = access == ReadOnlyLaunch::Outcome::readOnly;
    const bool mayKeepHouse = !readOnly && (instance_->ownsName() || !QDBusConnection::sessionBus().isConnected());
    delegate->setMayKeepHouse(mayKeepHouse);
    if (mayKeepHouse) {
        // Its lock lies in the data folder, which a launch given folders of its own (as a
        // refusal's remedy asks) does not otherwise need: taken off this thread, and a disk
        // that does not answer there leaves the house unkept rather than the launch held.
        QString silent;
        bool slow = false;
        delegate->setHousekeeping(LaunchFolders::housekeeping(HousekeepingLock::standardPath(), &silent, &slow));
        if (!silent.isEmpty())
            Log::info(QStringLiteral("housekeeping left undone: the disk of %1 %2")
                          .arg(Paths::display(silent),
                               slow ? QStringLiteral("answers too slowly") : QStringLiteral("does not answer")));
    }
    if (readOnly) {
        delegate->setStartBlocker(ReadOnlyLaunch::startBlocker);
        QTimer::singleShot(0, notice_.get(), [notice = notice_.get()] { notice->show(); });
    }
    // The engine log belongs to the instance that owns the session's name.
    delegate->engine()->setKeepsLog(!beside);
    QObject::connect(instance_.get(), &SingleInstance::reopenRequested, delegate,
                     [delegate]() { delegate->applicationShouldHandleReopen(); });
    QObject::connect(instance_.get(), &SingleInstance::urlReceived, delegate,
                     [delegate](const QString& url) { delegate->openURLs({url}); });
    QObject::connect(app_.get(), &QCoreApplication::aboutToQuit, delegate, [delegate]() {
        // Every wait of the quit has its bound, but a disk that stops answering may hold a
        // call on the way (a sync on the main thread, a teardown): the whole quit, the
        // process's end included, has one too.
        ExitDeadline::arm(AppDelegate::quitBoundMs,
                          QStringLiteral("quit: cut short after %1 s, what the disk still holds left to the next launch")
                              .arg(AppDelegate::quitBoundMs / 1000));
        delegate->applicationWillTerminate();
    });

    // The launch runs once the event loop has started.
    QTimer::singleShot(0, delegate, [delegate]() { delegate->applicationDidFinishLaunching(); });
    if (SingleInstance::classify(given) == SingleInstance::Launch::urls)
        QTimer::singleShot(0, delegate, [delegate, given]() { delegate->openURLs(given); });

    const int status = app_->exec();
    // The quit's writes are done and no event will take a worker's result: what workers
    // still read or make (a long meeting's record, its page's rows) stops rather than hold
    // the cores and the allocator from the windows' end and the process's.
    ProcessEnding::begin();
    // The name goes first, so a new launch after this point starts afresh.
    instance_->release();
    // Requests still out end here, whatever they wait on (a name server that does not
    // answer included), so that nothing holds the process after its last line.
    CurlTransport::shutdown();
    // The windows and the shell end before the last line, and the engine with them
    // (stopped, and killed when it does not stop in time).
    notice_.reset();
    delegate_.reset();
    Log::info(QStringLiteral("exit %1").arg(status));
    Log::flush();
    ExitDeadline::disarm();
    return status;
}

}  // namespace velmo
