// The built application with DISPLAY naming an X display that cannot serve it: a server
// that takes the connection and never answers (a socket of the test's that listens and
// says nothing), and a display where no server listens. Either way the launch says what is
// so on standard error and ends with status 1, rather than wait for ever or abort.
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/AppLaunch.h"
#include "support/Patience.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// A listening socket where libxcb looks for display `number` first (the abstract name of
// its local socket): connections to it are taken and never answered. -1 when none binds.
int listenAsDisplay(int number) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(number);
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a display number has nothing listening at any of the places libxcb looks.
bool unused(int number) {
    const int probe = listenAsDisplay(number);
    if (probe < 0)
        return false;
    ::close(probe);
    return !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
}

}  // namespace

class SilentDisplayLaunchTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(binary), "build the velmo target first"); }

    void aDisplayThatCannotServeIsTold_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("said");
        QTest::newRow("takes the connection, never answers") << true << "does not answer";
        QTest::newRow("nothing there") << false << "cannot be opened";
    }
    void aDisplayThatCannotServeIsTold() {
        QFETCH(bool, listening);
        QFETCH(QString, said);
        int number = -1;
        int server = -1;
        for (int n = 640; n < 740 && number < 0; ++n) {
            if (!unused(n))
                continue;
            number = n;
            if (listening)
                server = listenAsDisplay(n);
        }
        QVERIFY(number >= 0 && (!listening || server >= 0));
        const auto closeServer = qScopeGuard([server] {
            if (server >= 0)
                ::close(server);
        });
        QTemporaryDir home;
        auto env = test::AppLaunch::environment(home.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QStringLiteral(":%1").arg(number));
        env.insert("HOME", home.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
        env.insert("VELMO_ENGINE_BIN", home.filePath("no-engine"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        if (!app.waitForFinished(2 * test::kPatienceMs)) {
            app.kill();
            app.waitForFinished();
            QFAIL("the launch did not end");
        }
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        QVERIFY2(errors.startsWith(QStringLiteral("velmo: the display :%1 %2").arg(number).arg(said)), qPrintable(errors));
    }
};

VELMO_TEST_CLASS(SilentDisplayLaunchTest)
#include "SilentDisplayLaunchTest.moc"
