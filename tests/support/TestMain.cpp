#include "support/TestMain.h"

#include <QApplication>
#include <QTest>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

namespace velmo::test {

static std::map<std::string, TestFactory>& registry() {
    static std::map<std::string, TestFactory> classes;
    return classes;
}

void registerTestClass(const char* name, TestFactory factory) {
    registry()[name] = std::move(factory);
}

}  // namespace velmo::test

int main(int argc, char** argv) {
    // A test that asks for Qt on the test session's X display gets it, never the user's
    // own display; without the session's display it stays offscreen (and skips).
    if (qgetenv("VELMO_TEST_QPA") == "xcb" && !qEnvironmentVariableIsEmpty("VELMO_TEST_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", qgetenv("VELMO_TEST_DISPLAY"));
    }
    // Views render offscreen unless a test run asks for a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMO_TEST_RUN", "1");
    // Keep every test away from the user's own folders and settings.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("VELMO_TEST_KEEP_XDG")) {
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            QString dir = home.path() + "/" + QString::fromLatin1(var).toLower();
            qputenv(var, dir.toUtf8());
        }
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QStringList args = app.arguments();
    std::string only;
    if (args.size() > 1 && !args[1].startsWith('-')) {
        only = args[1].toStdString();
        args.removeAt(1);
    }
    int failures = 0;
    int ran = 0;
    for (auto& [name, factory] : velmo::test::registry()) {
        if (!only.empty() && name != only)
            continue;
        auto object = factory();
        failures += QTest::qExec(object.get(), args);
        ++ran;
    }
    if (ran == 0) {
        std::fprintf(stderr, "no test class named %s\n", only.c_str());
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
