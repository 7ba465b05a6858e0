#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/VelmoApp.h"
#include "platform/Endpoints.h"
#include "platform/Memory.h"

// The application itself. The `velmo` launcher answers the command line before it starts
// this program; the same answers hold when it is started directly.
int main(int argc, char** argv) {
    // Answered before anything starts: no application, no bus name, no engine, no log.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (auto answer = velmo::CommandLine::early(arguments, velmo::CommandLine::processEnvironment(),
                                                velmo::Endpoints::version().toStdString())) {
        velmo::CommandLine::print(*answer);
        return answer->status;
    }
    velmo::Memory::configure();
    velmo::VelmoApp app(argc, argv);
    const int status = app.run();
    app.close();
    velmo::VelmoApp::exit(status);
}
