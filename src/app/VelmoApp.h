#pragma once
// The application: a widgets application (the tray menu needs widgets) that stays
// alive without windows, owns the session's single-instance name, turns SIGTERM, SIGINT
// and SIGHUP into an orderly quit, and hands every event to its one AppDelegate.
#include <QStringList>
#include <memory>

#include "platform/FolderLock.h"
#include "platform/FramePacer.h"

class QApplication;

namespace velmo {

class AppDelegate;
class FolderNoticeWindow;
class SignalPipe;
class SingleInstance;

class VelmoApp {
public:
    VelmoApp(int& argc, char** argv);
    ~VelmoApp();
    VelmoApp(const VelmoApp&) = delete;
    VelmoApp& operator=(const VelmoApp&) = delete;

    // Runs the application; returns the process's exit status. After a quit everything is
    // saved, the engine has ended and the log is flushed by the time it returns.
    int run();
    // Ends what run() made (the windows, the shell and its engine, the bus name) and
    // flushes the log; the toolkit itself stays. Idempotent; the destructor calls it too.
    void close();
    // Ends the process with `status` once run() and close() are done, without waiting for
    // the toolkit's name lookups (see the definition).
    [[noreturn]] static void exit(int status);

    // A launch ends when the disk of `folder` did not answer its first touch (`slow`: its
    // calls came back, but too slowly). The user is told on the terminal and in the log
    // first (nothing of the toolkit is needed, and no wait: the log's disk may be the one),
    // then, started from the menu or at login, in a window, which the launch waits on until
    // it is closed; the exit status. run() refuses so for the data folders itself
    // (refuseSilentDisk: both).
    static void tellSilentDisk(const QString& folder, bool slow = false);
    int showSilentDisk(const QString& folder, bool slow = false);
    // SIGTERM, SIGINT and SIGHUP wait (on this thread, and on the threads it starts) until
    // the application takes them in order (quitOnSignals): for a launch that tells the user
    // something before the toolkit is there, so that a quit after that line still ends it
    // with its own status.
    static void holdQuitSignals();

private:
    int refuseSilentDisk(const QString& folder, bool slow);
    // A launch refused after its line went to the terminal and the log: started from the
    // menu or at login (no terminal to read), the same words are a window, which the
    // launch waits on until it is closed (or a signal ends it); the exit status, 1.
    int showRefusal(const QString& heading, const QString& message);
    // A launch refused because a Velmo still ending holds its folders (`endings`, of the
    // meetings folder `meetings` and the engine's): who, since when, and what to do.
    int refuseWaiting(const QString& meetings, const std::optional<FolderLock::Ending>& meetingsEnding,
                      const std::optional<FolderLock::Ending>& engineEnding);
    // The renderer for the windows, and the frames' pacer, chosen before the first (once).
    void chooseRenderer();
    // SIGTERM, SIGINT and SIGHUP quit the event loop in order from here on (once).
    void quitOnSignals();

    std::unique_ptr<QApplication> app_;
    // Taken at launch (LaunchFolders) and held for the life of the process.
    std::unique_ptr<FolderLock> meetingsLock_;
    std::unique_ptr<FolderLock> engineLock_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<SignalPipe> signals_;
    std::unique_ptr<AppDelegate> delegate_;
    // The notice of a data folder that cannot be written, while it is shown.
    std::unique_ptr<FolderNoticeWindow> notice_;
    // Under the software renderer, frames follow the screen's refresh.
    std::unique_ptr<FramePacer> pacer_;
};

}  // namespace velmo
