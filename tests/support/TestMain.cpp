#include "support/TestMain.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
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

namespace {

// A warning from a view (a TypeError, a failed binding, a refused component) names its
// .qml file and line, or comes from the QML engine itself ("QML Foo: ..."). Each one is a
// fault, even when the test's own checks pass.
bool isQmlWarning(const QString& line) {
    static const QRegularExpression qml(QStringLiteral(
        R"(^(QWARN|QCRITICAL)\s*: \S+?\(.*?\) (QML |qml: |\S*\.qml(:\d+)*: |(qrc|file|data):\S*:\d+(:\d+)?: ))"));
    return qml.match(line).hasMatch();
}

// Runs one test class with its log also written to a file, and counts a QML warning in
// that log as a failure. (QtTest's own message handler takes every message while a class
// runs, so the log is where they can be seen.)
int runClass(QObject* object, QStringList args, const QString& logPath) {
    const bool ownLog = !args.contains(QStringLiteral("-o"));
    if (ownLog)
        args << QStringLiteral("-o") << logPath + QStringLiteral(",txt") << QStringLiteral("-o") << QStringLiteral("-,txt");
    int failures = QTest::qExec(object, args);
    if (!ownLog)
        return failures;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return failures;
    QStringList found;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
        if (isQmlWarning(line))
            found << line;
    if (!found.isEmpty()) {
        std::fprintf(stderr, "FAIL!  : %s: %d QML warning(s) while it ran:\n%s\n", object->metaObject()->className(),
                     int(found.size()), qPrintable(found.join(QLatin1Char('\n'))));
        ++failures;
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    // A test that asks for Qt on the test session's X display gets it, never the user's
    // own display; without the session's display it stays offscreen (and skips).
    if (qgetenv("VELMO_TEST_QPA") == "xcb" && !qEnvironmentVariableIsEmpty("VELMO_TEST_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", qgetenv("VELMO_TEST_DISPLAY"));
    }
    qputenv("VELMO_TEST_RUN", "1");
    QTemporaryDir home;
    // Views render offscreen unless a test run asks for a real display. The platform's
    // screen is 800 × 800; a test that needs the main window at its first size (1200 × 780,
    // which fits itself to the screen) asks for a larger one ("VELMO_TEST_SCREEN=WxH", set
    // for tests labelled large-screen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QByteArray platform = "offscreen";
        const QList<QByteArray> size = qgetenv("VELMO_TEST_SCREEN").split('x');
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0) {
            const QString config = home.filePath(QStringLiteral("offscreen.json"));
            QFile file(config);
            const QByteArray json = R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
                                    R"({"name": "", "x": 0, "y": 0, "width": )" + size[0] + R"(, "height": )" + size[1] +
                                    R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})";
            if (file.open(QIODevice::WriteOnly) && file.write(json) == json.size()) {
                file.close();
                // Its programs are started with the plain name (see below).
                platform += ":configfile=" + config.toUtf8();
            }
        }
        qputenv("QT_QPA_PLATFORM", platform);
    }
    // Keep every test away from the user's own folders and settings.
    if (qEnvironmentVariableIsEmpty("VELMO_TEST_KEEP_XDG")) {
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            QString dir = home.path() + "/" + QString::fromLatin1(var).toLower();
            qputenv(var, dir.toUtf8());
        }
    }

    QApplication app(argc, argv);
    // The programs a test starts see the plain platform name, as before.
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen:"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        failures += runClass(object.get(), args, home.filePath(QString::fromStdString(name) + QStringLiteral(".log")));
        ++ran;
    }
    if (ran == 0) {
        std::fprintf(stderr, "no test class named %s\n", only.c_str());
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
