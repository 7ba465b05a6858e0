// ctest-labels: x11, dbus, keyring
// The built application on a real X server with its island: two replayed meetings in a
// row, each with a question, the island's history opened between them. Neither what the
// program prints nor its log holds a QML warning; a warning Qt does give is in both.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "archive/records/SavedMeeting.h"
#include "support/LaunchHome.h"
#include "support/SpeechFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The lines of a text that are a view's warnings: a TypeError, or a message that names a
// QML file.
QStringList qmlWarnings(const QString& text) {
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("TypeError")) || line.contains(QLatin1String("ReferenceError")) ||
            line.contains(QLatin1String(".qml:")))
            out << line;
    return out;
}

// The engine's replies, over and over: each meeting's second utterance is a question.
bool writeScript(const QString& path, const QStringList& texts) {
    QJsonArray replies;
    replies.append(QJsonObject{{"text", texts[0]}, {"voice", "v1"}});
    replies.append(QJsonObject{{"text", texts[1] + "?"}, {"voice", "v2"}, {"fired", true}, {"p_lookup", 0.93}});
    replies.append(QJsonObject{{"text", texts[2]}, {"voice", "v1"}});
    QFile script(path);
    return script.open(QIODevice::WriteOnly) &&
           script.write(QJsonDocument(QJsonObject{{"loop", true}, {"replies", replies}}).toJson()) > 0;
}

// The meetings of the folder that have ended with their notes.
int finished(const QString& folder) {
    int n = 0;
    for (const QString& name : QDir(folder).entryList({"*.json"}, QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        try {
            const SavedMeeting m = SavedMeeting::decode(f.readAll());
            if (m.end && m.notes != SavedMeeting::Notes::waiting && !m.questions.isEmpty())
                ++n;
        } catch (const std::exception&) {
        }
    }
    return n;
}

}  // namespace

class TwoMeetingsProcessTest : public QObject {
    Q_OBJECT
    QString display;
    std::unique_ptr<test::LaunchHome> launch;

    void send(const QString& command) { launch->send("m2", command); }
    QString log() const { return launch->log(); }

private slots:
    void init() {
        display = QString::fromLatin1(qgetenv("VELMO_TEST_DISPLAY"));
        if (display.isEmpty())
            QSKIP("needs the test session's X server");
        if (!test::SpeechFixture::toolsAvailable())
            QSKIP("espeak-ng and sox are needed to make the speech");
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
    }
    void cleanup() { launch.reset(); }

    void twoMeetingsWithQuestionsLeaveNoViewWarning() {
        const QString d = launch->path();
        const test::SpeechFixture speech;
        QVERIFY(speech.make(d));
        QVERIFY(writeScript(d + "/looping.json", speech.texts));
        const QString meetings = d + "/meetings";

        QProcessEnvironment env = launch->environment(display);
        env.insert("VELMO_ENGINE_SCRIPT", d + "/looping.json");
        // A warning Qt gives at every start, on purpose: an unknown rounding policy.
        env.insert("QT_SCALE_FACTOR_ROUNDING_POLICY", "velmo-test");
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(VELMO_BIN_DIR "/velmo"),
                  {"--meetings-dir", meetings, "--debug-control", "--debug-channel", "m2"});
        QVERIFY(app.waitForStarted(5000));
        auto finish = qScopeGuard([&] {
            if (app.state() != QProcess::NotRunning) {
                app.terminate();
                if (!app.waitForFinished(20000))
                    app.kill();
            }
        });
        QString output;
        auto read = [&] {
            output += QString::fromUtf8(app.readAll());
            return output;
        };
        QVERIFY2(test::waitUntil([&] { return log().contains("debug control on"); }, 30000), qPrintable(log()));

        for (int meeting = 1; meeting <= 2; ++meeting) {
            send("replay inperson " + d + "/speech.wav");
            const bool done = test::waitUntil(
                [&] {
                    read();
                    return finished(meetings) >= meeting || app.state() == QProcess::NotRunning;
                },
                120000);
            QVERIFY2(done && app.state() == QProcess::Running, qPrintable(log().right(3000)));
            if (meeting == 1) {
                // The history of the meeting just ended, open while the next one starts.
                send("history");
                QVERIFY(test::waitUntil([&] { return log().count("debug: history") == 1; }, 30000));
                QTest::qWait(500);
            }
        }
        send("history");
        QVERIFY(test::waitUntil([&] { return log().count("debug: history") == 2; }, 30000));
        QTest::qWait(500);
        app.terminate();
        QVERIFY(app.waitForFinished(30000));
        read();

        const QString logged = log();
        QVERIFY2(qmlWarnings(output).isEmpty(), qPrintable(qmlWarnings(output).join('\n')));
        QVERIFY2(qmlWarnings(logged).isEmpty(), qPrintable(qmlWarnings(logged).join('\n')));
        // Qt's own warning went to both.
        QVERIFY2(output.contains("velmo-test"), qPrintable(output.right(2000)));
        QVERIFY2(logged.contains(QRegularExpression("qt warning.*velmo-test")), qPrintable(logged.right(2000)));
    }
};

VELMO_TEST_CLASS(TwoMeetingsProcessTest)
#include "TwoMeetingsProcessTest.moc"
