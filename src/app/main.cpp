#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/LaunchFolders.h"
#include "app/VelmoApp.h"
#include "platform/DisplayAnswer.h"
#include "platform/Endpoints.h"
#include "platform/LeakCheck.h"
#include "platform/Log.h"
#include "platform/Memory.h"

// The application itself. The `velmo` launcher answers the command line before it starts
// this program; the same answers hold when it is started directly.
int main(int argc, char** argv) {
    velmo::LeakCheck::leakIfAsked();
    // Answered before anything starts: no application, no bus name, no engine, no log.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (auto answer = velmo::CommandLine::early(arguments, velmo::CommandLine::processEnvironment(),
                                                velmo::Endpoints::version().toStdString())) {
        velmo::CommandLine::print(*answer);
        return answer->status;
    }
    // The toolkit waits for its display without end, and aborts when it cannot reach it:
    // the display is asked first, within a bound, and a display that cannot serve is told.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform.startsWith("xcb")) {
        const QString display = qEnvironmentVariable("DISPLAY");
        const velmo::DisplayAnswer::Answer answer = velmo::DisplayAnswer::ask(display);
        if (answer != velmo::DisplayAnswer::Answer::answers) {
            const QString line = velmo::DisplayAnswer::line(display, answer);
            std::fputs(line.toLocal8Bit().constData(), stderr);
            velmo::Log::info(QStringLiteral("launch refused: ") + line.trimmed().mid(7));
            velmo::Log::flush();
            // A connection that never answered stays with its thread: the process ends here,
            // a sanitized build's leak check first.
            const int ending = velmo::LeakCheck::beforeExit(1);
            std::fflush(nullptr);
            std::_Exit(ending);
        }
    }
    // Velmo's own folders (the settings', the log's, the session's keeps, the toolkit's
    // caches) are first touched before the toolkit starts, off this thread and within a
    // bound: a disk that does not answer is named on the terminal and in the log before
    // anything else could wait on it.
    bool slow = false;
    const QString silent = velmo::LaunchFolders::touchOwn(velmo::LaunchFolders::ownFolders(),
                                                          velmo::LaunchFolders::kAnswerBound,
                                                          velmo::LaunchFolders::kSlowBound, &slow);
    if (!silent.isEmpty()) {
        velmo::VelmoApp::holdQuitSignals();
        velmo::VelmoApp::tellSilentDisk(silent, slow);
    }
    velmo::Memory::configure();
    velmo::VelmoApp app(argc, argv);
    const int status = silent.isEmpty() ? app.run() : app.showSilentDisk(silent, slow);
    app.close();
    velmo::VelmoApp::exit(status);
}
