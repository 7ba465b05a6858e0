/*
 * Checks the EngineLaunch calls that turn an environment, a bundle.json and a program folder into
 * what an engine launch needs, from the executable and its arguments to the handshake line and the
 * log files. No engine is started: the tests compare returned values, thrown messages and files on
 * disk. Two environments are in play, the QProcessEnvironment handed in as an argument and the
 * process's own variables, which Endpoints reads and which a test has to unset again. BundleInfo
 * ties a temporary bundle to a scope, reloading Endpoints on entry and on exit. The log tests work
 * in one shared state folder, so they can meet logs left by one another.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "engine/link/EngineLaunch.h"
#include "platform/Endpoints.h"
#include "platform/Paths.h"
#include "support/FileMode.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The checks in here return from this helper, not from the test that called it: a failed open
// marks the test as failed, yet the caller still runs on to its next line. The permissions come
// last, once the file is closed, so they replace whatever the umask gave at creation.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QVERIFY(f.setPermissions(permissions));
}

// The two sets differ in the owner's execute bit alone, so a test that swaps one for the other
// changes nothing but whether the file can be run.
constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;

// Gives a marker text when the file cannot be opened, so that a comparison with an empty string
// passes for an empty file and fails for a missing one. The log tests rely on that difference.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

// A bundle.json named to the app while it lives; on leaving, even through a failed
// check, the app forgets it again so the next test starts from the built-in addresses.
class BundleInfo {
public:
    // The order matters: the file has to be complete and the variable has to name it before
    // reload() looks for a bundle.
    explicit BundleInfo(const QByteArray& json) {
        const QString path = dir_.filePath(QStringLiteral("bundle.json"));
        writeFile(path, json, kPlain);
        qputenv("VELMO_BUNDLE_INFO", path.toUtf8());
        Endpoints::reload();
    }
    // The variable goes first; with it still set, reload() would pick up the same bundle again.
    // The body runs before dir_ is destroyed, so the file is still there during the reload.
    ~BundleInfo() {
        qunsetenv("VELMO_BUNDLE_INFO");
        Endpoints::reload();
    }
    // A copy would end the bundle twice, the first time while the other object still counts on it.
    BundleInfo(const BundleInfo&) = delete;
    BundleInfo& operator=(const BundleInfo&) = delete;

private:
    // Owns the folder with bundle.json and deletes it with the object, so the path in
    // VELMO_BUNDLE_INFO is good for this object's lifetime and no longer.
    QTemporaryDir dir_;
};

}  // namespace

class EngineLaunchTest : public QObject {
    Q_OBJECT
private slots:
    // Walks the lookup from the strongest source to the weakest: VELMO_ENGINE_BIN, then an engine
    // in the given folder, then the installed layout next to it, and at last the error when none
    // of them can be run.
    void findExecutable() {
        QTemporaryDir dir;
        const QString bundled = dir.filePath("velmo-engine");
        writeFile(bundled, "#!/bin/sh\n", kExecutable);
        writeFile(dir.filePath("plain"), "x", kPlain);
        QDir(dir.path()).mkdir("folder");

        // A default-constructed environment is empty, so a VELMO_ENGINE_BIN set in the shell that
        // runs the tests has no say here.
        QProcessEnvironment env;
        QCOMPARE(EngineLaunch::findExecutable(env, dir.path()), bundled);
        env.insert("VELMO_ENGINE_BIN", "");
        QCOMPARE(EngineLaunch::findExecutable(env, dir.path()), bundled);  // empty means unset

        // A configured engine is the only candidate, even with one beside us.
        for (const QString& bad : {dir.filePath("plain"), dir.filePath("missing"), dir.filePath("folder")}) {
            // Three ways to be unusable: a file without the execute bit, a path with nothing
            // there, and a folder. The folder case matters because folders usually carry an
            // execute bit too, so testing that bit alone would let one through.
            env.insert("VELMO_ENGINE_BIN", bad);
            try {
                EngineLaunch::findExecutable(env, dir.path());
                // Reached when the call returned instead of throwing. Without it, a lookup that
                // quietly fell back to the engine in dir would pass.
                QFAIL("no LaunchError");
            } catch (const LaunchError& e) {
                QCOMPARE(e.message, QStringLiteral("VELMO_ENGINE_BIN이 가리키는 파일을 실행할 수 없어요: ") + bad);
            }
        }
        // The folder argument names no real place, so the result can have come from the variable
        // alone.
        env.insert("VELMO_ENGINE_BIN", bundled);
        QCOMPARE(EngineLaunch::findExecutable(env, QStringLiteral("/nowhere")), bundled);

        // Takes the execute bit from the engine in dir for the rest of the test. The last lookup
        // then finds a file of the right name that cannot be run, which has to count as no engine
        // at all.
        QFile::setPermissions(bundled, kPlain);
        env.remove("VELMO_ENGINE_BIN");

        // An installed Velmo: bin/velmo finds libexec/velmo/velmo-engine.
        QTemporaryDir prefix;
        // Builds the installed tree under a prefix of its own; mkpath also makes the libexec
        // folder in between.
        QDir(prefix.path()).mkpath("bin");
        QDir(prefix.path()).mkpath("libexec/velmo");
        writeFile(prefix.filePath("libexec/velmo/velmo-engine"), "#!/bin/sh\n", kExecutable);
        // The comparison is on the text of the path, so a result such as
        // prefix/bin/../libexec/velmo/velmo-engine would fail although it names the same file.
        QCOMPARE(EngineLaunch::findExecutable(env, prefix.filePath("bin")), prefix.filePath("libexec/velmo/velmo-engine"));
        try {
            // dir now holds a plain velmo-engine and has no libexec/velmo beside it, so both
            // places fail and the message for a missing engine is due, not the one that names the
            // variable.
            EngineLaunch::findExecutable(env, dir.path());
            QFAIL("no LaunchError");
        } catch (const LaunchError& e) {
            QCOMPARE(e.message, QStringLiteral("앱 안에 검색 엔진이 없어요. 앱을 다시 설치해 주세요."));
        }
    }

    // An empty VELMO_ROOT counts as unset and gives the app's usual data root. Other text is
    // passed through as it stands.
    void dataRoot() {
        QProcessEnvironment env;
        QCOMPARE(EngineLaunch::root(env), Paths::dataRoot());
        env.insert("VELMO_ROOT", "");
        QCOMPARE(EngineLaunch::root(env), Paths::dataRoot());
        // The tilde is a shell notation; root() must hand it back untouched instead of putting the
        // home folder in its place.
        env.insert("VELMO_ROOT", "~/not/expanded");
        QCOMPARE(EngineLaunch::root(env), QStringLiteral("~/not/expanded"));
    }

    void arguments_data() {
        QTest::addColumn<std::optional<QString>>("checkout");
        QTest::addColumn<std::optional<QString>>("sample");
        QTest::addColumn<QStringList>("expected");
        // These four come first in each row, and --exit-on-stdin-eof last. The lists are compared
        // in order, so moving an option in EngineLaunch::arguments breaks the rows even when the
        // set of options stays the same.
        const QStringList head{"--index-dir", "index", "--data-dir", "data"};
        const std::optional<QString> none;
        QTest::newRow("plain") << none << none << (head + QStringList{"--exit-on-stdin-eof"});
        // An optional that holds an empty string has to act like one that holds nothing; otherwise
        // the engine would be given --repo-dir followed by an empty argument.
        QTest::newRow("empty values") << std::optional<QString>("") << std::optional<QString>("")
                                      << (head + QStringList{"--exit-on-stdin-eof"});
        QTest::newRow("sample") << none << std::optional<QString>("/s/Sample")
                                << (head + QStringList{"--sample-dir", "/s/Sample", "--exit-on-stdin-eof"});
        // With both given, the checkout's pair stands before the sample's pair.
        QTest::newRow("both") << std::optional<QString>("/r") << std::optional<QString>("/s")
                              << (head + QStringList{"--repo-dir", "/r", "--sample-dir", "/s", "--exit-on-stdin-eof"});
    }
    void arguments() {
        QFETCH(std::optional<QString>, checkout);
        QFETCH(std::optional<QString>, sample);
        QFETCH(QStringList, expected);
        QCOMPARE(EngineLaunch::arguments(checkout, sample), expected);
    }

    // A token is two upper-case UUIDs written one after the other with no separator. One UUID has
    // 32 hex digits and 4 hyphens, 36 characters, so two make 72.
    void tokensAreFreshAnd72Characters() {
        const QString a = EngineLaunch::newToken();
        const QString b = EngineLaunch::newToken();
        QVERIFY(a != b);
        // In this pattern $ also matches just before a final line break, so a token ending in one
        // would get through. The length check below closes that gap.
        static const QRegularExpression uuid("^([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}){2}$");
        QVERIFY2(uuid.match(a).hasMatch(), qPrintable(a));
        QCOMPARE(a.size(), 72);
    }

    void environment() {
        // Set in the process's own environment, not in the map passed in, because the relay
        // address is looked up through Endpoints. The slash at the end is there on purpose: the
        // addresses expected below have a single slash before "ai".
        qputenv("VELMO_AI_PROXY_URL", "http://127.0.0.1:4321/");
        // One entry for each treatment: the old token and the GitHub mode are overwritten, the key
        // file list is dropped, and LANG is passed on unchanged. PATH is left out so that the
        // fallback shows.
        QProcessEnvironment inherited;
        inherited.insert("VELMO_ENGINE_TOKEN", "old");
        inherited.insert("VELMO_KEY_FILES", "/secret/keys");
        inherited.insert("VELMO_GITHUB_MODE", "gh");
        inherited.insert("LANG", "ko_KR.UTF-8");
        bool relayFlag = false;
        // The callback has to be called from within environment() itself: no event loop turns
        // before the flag is checked, so a queued call would come too late.
        QProcessEnvironment env = EngineLaunch::environment(inherited, "T", {"velmo"}, [&] { relayFlag = true; });
        QVERIFY(relayFlag);
        QCOMPARE(env.value("VELMO_ENGINE_TOKEN"), QStringLiteral("T"));
        // With no PATH to inherit, four system folders are filled in and the two extra folders
        // follow them.
        QCOMPARE(env.value("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin:/usr/local/bin"));
        QCOMPARE(env.value("VELMO_GITHUB_MODE"), QStringLiteral("none"));
        QVERIFY(!env.contains("VELMO_KEY_FILES"));
        QCOMPARE(env.value("LANG"), QStringLiteral("ko_KR.UTF-8"));
        QCOMPARE(env.value("VELMO_OPENROUTER_URL"), QStringLiteral("http://127.0.0.1:4321/ai/openrouter"));
        QCOMPARE(env.value("VELMO_OSTREL_URL"), QStringLiteral("http://127.0.0.1:4321/ai/ostrel"));
        QVERIFY(!env.contains("VELMO_OSTREL_FAIL"));

        // An inherited PATH replaces the four system folders but keeps its place in front of the
        // two extras, so "/a:/b" becomes "/a:/b:/opt/homebrew/bin:/usr/local/bin".
        inherited.insert("PATH", "/a:/b");
        env = EngineLaunch::environment(inherited, "T", {"velmo", "--ostrel-fail"});
        QCOMPARE(env.value("PATH"), QStringLiteral("/a:/b:/opt/homebrew/bin:/usr/local/bin"));
        QCOMPARE(env.value("VELMO_OSTREL_FAIL"), QStringLiteral("1"));
        // The flag is matched as a whole argument. A form with a value attached is not recognised
        // and leaves the variable unset.
        env = EngineLaunch::environment(inherited, "T", {"velmo", "--ostrel-fail=1"});
        QVERIFY(!env.contains("VELMO_OSTREL_FAIL"));

        // The variable belongs to the whole process, and a later test that expects the bundle's
        // relay would otherwise meet this one.
        qunsetenv("VELMO_AI_PROXY_URL");
    }

    // The relay comes from the bundle when it names one; without one the engine gets no
    // relay address (not even one left in the app's own environment) and reaches the AI
    // with the user's own key.
    void relayFromTheBundle_data() {
        QTest::addColumn<QByteArray>("bundle");
        QTest::addColumn<QString>("openrouter");  // empty: not set at all
        QTest::addColumn<QString>("ostrel");
        QTest::newRow("bundle names a relay")
            << QByteArray(R"({"endpoints":{"ai-proxy":"https:\/\/relay.example.net\/"}})")
            << QStringLiteral("https://relay.example.net/ai/openrouter") << QStringLiteral("https://relay.example.net/ai/ostrel");
        QTest::newRow("no relay named") << QByteArray(R"({"endpoints":{}})") << QString() << QString();
        QTest::newRow("relay left empty") << QByteArray(R"({"endpoints":{"ai-proxy":""}})") << QString() << QString();
    }
    void relayFromTheBundle() {
        QFETCH(QByteArray, bundle);
        QFETCH(QString, openrouter);
        QFETCH(QString, ostrel);
        // A relay set for the run would compete with the bundle's, so it is gone before the bundle
        // is loaded.
        qunsetenv("VELMO_AI_PROXY_URL");
        // The name is needed although nothing uses it: an unnamed temporary would be destroyed at
        // the end of this statement, and the bundle would be forgotten before environment() runs.
        const BundleInfo info(bundle);
        QProcessEnvironment inherited;
        // Old values in the inherited map must be replaced when the bundle names a relay and
        // removed when it names none. Copying the map and adding to it would leave them in the
        // second case.
        inherited.insert("VELMO_OPENROUTER_URL", "http://127.0.0.1:9/stale");
        inherited.insert("VELMO_OSTREL_URL", "http://127.0.0.1:9/stale");
        const QProcessEnvironment env = EngineLaunch::environment(inherited, "T", {});
        // value() gives an empty string both for a variable that is not set and for one set to
        // nothing, so contains() is checked as well to tell the two apart.
        QCOMPARE(env.contains("VELMO_OPENROUTER_URL"), !openrouter.isEmpty());
        QCOMPARE(env.value("VELMO_OPENROUTER_URL"), openrouter);
        QCOMPARE(env.contains("VELMO_OSTREL_URL"), !ostrel.isEmpty());
        QCOMPARE(env.value("VELMO_OSTREL_URL"), ostrel);
    }

    // Each outside service the engine calls goes to it at the address the app uses, under
    // the variable name the app reads for that address: the merged bundle's, or the one
    // set for the run; an address left empty leaves the engine's own default (a stale
    // value inherited from the app's environment is not handed on).
    void serviceAddressesFromTheBundle() {
        // Clears the override of each service first, so that what a developer's shell has set
        // cannot hide the bundle's addresses.
        for (const QString& name : EngineLaunch::serviceAddressNames())
            qunsetenv(qPrintable(Endpoints::overrideVariable(name)));
        // Has to follow the loop above, which would clear it again. It gives notion-api two
        // sources, this one and the bundle's.
        qputenv("VELMO_NOTION_API_URL", "http://127.0.0.1:9999/notion");
        // The two raw literals are joined into one JSON text; the break falls between the
        // "google-api" key and its value. The four services cover a trailing slash, a plain
        // address, an empty one, and one that the run overrides.
        const BundleInfo info(R"({"endpoints":{"github-api":"https:\/\/ghe.example.org\/api\/v3\/","google-api":)"
                              R"("http:\/\/127.0.0.1:8123","linear-api":"","notion-api":"https:\/\/notion.example.org"}})");
        QProcessEnvironment inherited;
        inherited.insert("VELMO_LINEAR_API_URL", "http://127.0.0.1:9/stale");
        const QProcessEnvironment env = EngineLaunch::environment(inherited, "T", {});
        // Unset after environment() has used it and before the first check, because a failed check
        // returns at once and would leave it set for the tests that follow.
        qunsetenv("VELMO_NOTION_API_URL");
        // The order of the names is part of the check, and a service added to the list has to be
        // added here too.
        QCOMPARE(EngineLaunch::serviceAddressNames(),
                 (QStringList{"openrouter-direct", "github-api", "google-api", "linear-api", "notion-api"}));
        // The slash at the end is dropped while the path stays: ".../api/v3/" in the bundle
        // arrives as ".../api/v3".
        QCOMPARE(env.value("VELMO_GITHUB_API_URL"), QStringLiteral("https://ghe.example.org/api/v3"));
        QCOMPARE(env.value("VELMO_GOOGLE_API_URL"), QStringLiteral("http://127.0.0.1:8123"));
        // The bundle leaves this address empty, so the stale one from the inherited map has to be
        // taken out, not passed along.
        QVERIFY(!env.contains("VELMO_LINEAR_API_URL"));
        QCOMPARE(env.value("VELMO_NOTION_API_URL"), QStringLiteral("http://127.0.0.1:9999/notion"));
    }

    // The AI service the user's own key is used with, and its models, come from the
    // bundle as the other services do: the engine gets the address under the variable it
    // reads, and the models unless this run names its own.
    void aiServiceFromTheBundle_data() {
        // A row checks no more than the variables it lists under "expected". The rows about
        // refused addresses name the address alone and say nothing about the models.
        QTest::addColumn<QByteArray>("bundle");
        QTest::addColumn<QStringList>("given");     // the app's own environment, NAME=value
        QTest::addColumn<QStringList>("expected");  // NAME=value, or NAME alone: not set
        const QByteArray openai = R"({"endpoints":{"openrouter-direct":"https:\/\/api.openai.com\/v1\/"},)"
                                  R"("aiModels":{"transcription":"whisper-1","answer":"gpt-4o-mini"}})";
        QTest::newRow("named in the bundle")
            << openai << QStringList{}
            << QStringList{"VELMO_OPENROUTER_DIRECT_URL=https://api.openai.com/v1", "VELMO_STT_MODEL=whisper-1",
                           "VELMO_ANSWER_MODEL=gpt-4o-mini"};
        // The sources are merged variable by variable: the address and the transcription model
        // come from the run, while the answer model, which the run does not name, still comes from
        // the bundle.
        QTest::newRow("this run names its own")
            << openai
            << QStringList{"VELMO_OPENROUTER_DIRECT_URL=http://127.0.0.1:8123/v1", "VELMO_STT_MODEL=local-stt"}
            << QStringList{"VELMO_OPENROUTER_DIRECT_URL=http://127.0.0.1:8123/v1", "VELMO_STT_MODEL=local-stt",
                           "VELMO_ANSWER_MODEL=gpt-4o-mini"};
        QTest::newRow("none named") << QByteArray(R"({"endpoints":{"openrouter-direct":""}})") << QStringList{}
                                    << QStringList{"VELMO_OPENROUTER_DIRECT_URL", "VELMO_STT_MODEL", "VELMO_ANSWER_MODEL"};
        // An address the app refuses reaches the engine as it is written, which refuses it by
        // the same rule: it is never left empty, which would send the key to the built-in one.
        QTest::newRow("a port out of range in the bundle")
            << QByteArray(R"({"endpoints":{"openrouter-direct":"https:\/\/ai.example.org:443443\/v1"}})") << QStringList{}
            << QStringList{"VELMO_OPENROUTER_DIRECT_URL=https://ai.example.org:443443/v1"};
        // The %20 must arrive as it was written, neither decoded to a blank nor escaped a second
        // time.
        QTest::newRow("a blank in the host in the bundle")
            << QByteArray(R"({"endpoints":{"openrouter-direct":"https:\/\/exa%20mple.org\/v1"}})") << QStringList{}
            << QStringList{"VELMO_OPENROUTER_DIRECT_URL=https://exa%20mple.org/v1"};
        QTest::newRow("a port out of range for this run")
            << openai << QStringList{"VELMO_OPENROUTER_DIRECT_URL=https://ai.example.org:99999/v1"}
            << QStringList{"VELMO_OPENROUTER_DIRECT_URL=https://ai.example.org:99999/v1"};
        QTest::newRow("plain http elsewhere")
            << QByteArray(R"({"endpoints":{"openrouter-direct":"http:\/\/nas.local:8080\/v1"}})") << QStringList{}
            << QStringList{"VELMO_OPENROUTER_DIRECT_URL=http://nas.local:8080/v1"};
        // A number and a text of blanks both count as no model named, so neither variable is set;
        // passing them on would have the engine ask for a model called "7" or " ".
        QTest::newRow("models that are no text")
            << QByteArray(R"({"aiModels":{"transcription":7,"answer":" "}})") << QStringList{}
            << QStringList{"VELMO_STT_MODEL", "VELMO_ANSWER_MODEL"};
    }
    void aiServiceFromTheBundle() {
        QFETCH(QByteArray, bundle);
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        // Declared outside the block so that the checks run after the bundle and the process
        // variables have been undone. A failing row then leaves nothing behind for the next one.
        QProcessEnvironment env;
        {
            // The bundle is loaded before the run's own variables are set, so those have to take
            // effect without another reload.
            const BundleInfo info(bundle);
            QProcessEnvironment inherited;
            for (const QString& pair : given) {
                // The first section ends at the first equals sign and the second takes all the
                // rest, so a value with an equals sign in it would stay whole. For a bare NAME the
                // value is empty.
                const QString name = pair.section('=', 0, 0), value = pair.section('=', 1);
                inherited.insert(name, value);
                qputenv(qPrintable(name), value.toUtf8());  // the app's own environment: Endpoints reads it
            }
            env = EngineLaunch::environment(inherited, "T", {});
            for (const QString& pair : given)
                qunsetenv(qPrintable(pair.section('=', 0, 0)));
        }
        // An entry with an equals sign asks for that exact value; one without asks for the
        // variable to be absent, and an empty value does not satisfy it.
        for (const QString& pair : expected) {
            const QString name = pair.section('=', 0, 0);
            if (pair.contains('='))
                QCOMPARE(env.value(name), pair.section('=', 1));
            else
                QVERIFY2(!env.contains(name), qPrintable(name + "=" + env.value(name)));
        }
    }

    // The settings a launch's environment gives the engine, which a launch handed over to
    // a running Velmo cannot apply; what the app sets itself, or only reads for its own
    // windows and tests, is no such setting.
    void launchSettings_data() {
        // The result lists names without values, in an order fixed by launchSettings and not by
        // the input, so several rows give the settings in a different order from the one expected.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringList{"LANG=ko_KR.UTF-8", "VELMO_LOGIN_ITEM=1", "VELMO_ENGINE_BIN=/x"}
                              << QStringList{};
        QTest::newRow("another AI service")
            << QStringList{"VELMO_OPENROUTER_DIRECT_URL=https://api.openai.com/v1", "VELMO_STT_MODEL=whisper-1",
                           "VELMO_ANSWER_MODEL=gpt-4o-mini"}
            << QStringList{"VELMO_STT_MODEL", "VELMO_ANSWER_MODEL", "VELMO_OPENROUTER_DIRECT_URL"};
        // The variable is present in the map here but holds nothing, which must not be reported as
        // a setting that gets lost.
        QTest::newRow("an empty one is none") << QStringList{"VELMO_STT_MODEL="} << QStringList{};
        QTest::newRow("addresses and folders")
            << QStringList{"VELMO_GITHUB_API_URL=https://ghe.example.org", "VELMO_AI_PROXY_URL=https://p.example.org",
                           "VELMO_ROOT=/tmp/r", "VELMO_CHAT_KEY=k"}
            << QStringList{"VELMO_CHAT_KEY", "VELMO_ROOT", "VELMO_AI_PROXY_URL", "VELMO_GITHUB_API_URL"};
    }
    void launchSettings() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QProcessEnvironment env;
        for (const QString& pair : given)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        QCOMPARE(EngineLaunch::launchSettings(env), expected);
    }

    // The first line with anything in it decides: it must be a JSON object in valid UTF-8 whose
    // "port" is a whole number from 1 to 65535. Other members are ignored, and all else gives no
    // port.
    void handshake_data() {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<int>("port");  // -1: ignored
        QTest::newRow("port line") << QByteArray("{\"port\":51234}\n") << 51234;
        QTest::newRow("other members") << QByteArray("{\"version\":\"1\",\"port\":8080}\n") << 8080;
        QTest::newRow("leading empty lines") << QByteArray("\n\n{\"port\":7}\n") << 7;
        QTest::newRow("CRLF") << QByteArray("{\"port\":7}\r\n") << 7;
        // A whole object counts without its line end, while the half line further down does not
        // parse. The parser has to go by the JSON, not by the line break.
        QTest::newRow("no line end") << QByteArray("{\"port\":7}") << 7;
        QTest::newRow("another line first") << QByteArray("starting\n{\"port\":7}\n") << -1;
        QTest::newRow("string port") << QByteArray("{\"port\":\"7\"}\n") << -1;
        QTest::newRow("fraction") << QByteArray("{\"port\":7.5}\n") << -1;
        QTest::newRow("array") << QByteArray("[{\"port\":7}]\n") << -1;
        QTest::newRow("half a line") << QByteArray("{\"po") << -1;
        QTest::newRow("only line ends") << QByteArray("\n\n") << -1;
        // The bad byte sits in another member, and "port" itself is fine; the line is refused all
        // the same.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"port\":7,\"x\":\"\xff\"}\n") << -1;
        QTest::newRow("lowest port") << QByteArray("{\"port\":1}\n") << 1;
        QTest::newRow("highest port") << QByteArray("{\"port\":65535}\n") << 65535;
        QTest::newRow("port zero") << QByteArray("{\"port\":0}\n") << -1;
        QTest::newRow("negative port") << QByteArray("{\"port\":-80}\n") << -1;
        QTest::newRow("beyond the last port") << QByteArray("{\"port\":65536}\n") << -1;
        // A whole number, but too large for an int of 32 bits: the range has to be checked before
        // the value is narrowed, or a wrapped number could pass for a port.
        QTest::newRow("huge number") << QByteArray("{\"port\":1e12}\n") << -1;
    }
    void handshake() {
        QFETCH(QByteArray, chunk);
        QFETCH(int, port);
        // Turns the column's -1 into an empty optional. Both branches name std::optional<int>
        // because the two sides of the conditional must share a type.
        QCOMPARE(EngineLaunch::handshakePort(chunk), port < 0 ? std::optional<int>() : std::optional<int>(port));
    }

    // Each round rotates first and then writes, as a launch does. After three rounds "third" is in
    // the current log and "second" in the previous one.
    void logRotationKeepsTwoLaunches() {
        for (const char* text : {"first", "second", "third"}) {
            const std::optional<QString> path = EngineLaunch::rotateLog();
            QVERIFY(path);
            QCOMPARE(*path, EngineLaunch::logPath());
            // The new log must already exist and be empty when rotateLog() returns; were it not
            // created, readAll would give its marker text instead.
            QCOMPARE(readAll(*path), QString());
            // Goes out of scope at the end of the round, which flushes and closes it, so the text
            // is on disk before the next rotation moves the file.
            QFile f(*path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(text);
        }
        QCOMPARE(readAll(EngineLaunch::logPath()), QStringLiteral("third"));
        QCOMPARE(readAll(EngineLaunch::previousLogPath()), QStringLiteral("second"));
        QCOMPARE(QFileInfo(EngineLaunch::logPath()).absolutePath(), Paths::stateDir());
    }

    // A link in the engine log's place (to a file not there yet, or to one outside Velmo's
    // folders) moves on as a link: the new log is a file of its own, and nothing is made or
    // emptied where the link points.
    void aLinkInTheLogsPlaceIsNeverWrittenThrough_data() {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to nothing") << false;
        QTest::newRow("link to an outside file") << true;
    }
    void aLinkInTheLogsPlaceIsNeverWrittenThrough() {
        QFETCH(bool, targetExists);
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("notes.txt");
        // Without a target the link dangles. Opening such a link for writing would create the file
        // it names, which is the case the first row covers.
        if (targetExists) {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's own notes");
        }
        // The first rotation makes sure the state folder exists. Its log is then removed because
        // QFile::link does not replace a file that is already there.
        QVERIFY(EngineLaunch::rotateLog());
        QFile::remove(EngineLaunch::logPath());
        QVERIFY(QFile::link(outside, EngineLaunch::logPath()));
        const std::optional<QString> path = EngineLaunch::rotateLog();
        QVERIFY(path);
        QVERIFY(!QFileInfo(*path).isSymLink());
        // The link itself was renamed into the previous log's place; copying its contents instead
        // would leave an ordinary file here.
        QVERIFY(QFileInfo(EngineLaunch::previousLogPath()).isSymLink());
        // One check for both rows: a target that was missing is still missing, and one that was
        // there has not been removed.
        QCOMPARE(QFileInfo::exists(outside), targetExists);
        if (targetExists)
            QCOMPARE(readAll(outside), QStringLiteral("the user's own notes"));
    }

    // A crash loop (a launch and its automatic restarts) keeps the log of its first
    // failure; the log is for the user alone.
    void logRotationOutlivesACrashLoop() {
        // Eight rounds push out whatever earlier tests left in the state folder. The loop below
        // expects "launch 8 - g" in slot g, so slot 1 holds launch 7 and slot 2 launch 6; a
        // kLogGenerations above 7 would need more rounds here.
        for (int launch = 1; launch <= 8; ++launch) {
            const std::optional<QString> path = EngineLaunch::rotateLog();
            QVERIFY(path);
            QFile f(*path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("launch " + QByteArray::number(launch));
        }
        QCOMPARE(readAll(EngineLaunch::logPath()), QStringLiteral("launch 8"));
        for (int g = 1; g <= EngineLaunch::kLogGenerations; ++g)
            QCOMPARE(readAll(EngineLaunch::olderLogPath(g)), QStringLiteral("launch %1").arg(8 - g));
        // One slot past the limit must stay empty, or the logs would pile up with each launch.
        QVERIFY(!QFileInfo::exists(EngineLaunch::olderLogPath(EngineLaunch::kLogGenerations + 1)));
        // The mode is octal: reading and writing for the owner, nothing for the group or others.
        QCOMPARE(test::fileMode(EngineLaunch::logPath()), 0600);
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so the code moc generates for it has to
// be included below, after the declaration.
VELMO_TEST_CLASS(EngineLaunchTest)
#include "EngineLaunchTest.moc"
