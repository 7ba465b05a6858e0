#include <QApplication>

#include "platform/Log.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    velmo::Log::info(QStringLiteral("launch"));
    return app.exec();
}
