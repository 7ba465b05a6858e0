#include <QProcessEnvironment>
#include <QStringList>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/VelmoApp.h"
#include "platform/Endpoints.h"

int main(int argc, char** argv) {
    // Answered before anything starts: no application, no bus name, no engine, no log.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (auto answer = velmo::CommandLine::early(arguments, QProcessEnvironment::systemEnvironment(),
                                                velmo::Endpoints::version())) {
        std::fputs(answer->out.toLocal8Bit().constData(), stdout);
        std::fputs(answer->err.toLocal8Bit().constData(), stderr);
        return answer->status;
    }
    velmo::VelmoApp app(argc, argv);
    return app.run();
}
