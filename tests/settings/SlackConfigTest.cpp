// The Slack token file in a temporary home: new folders 0700, the file 0600, other keys
// kept and sorted, files that are not a JSON object left byte for byte, a file that
// cannot be read failing the save, and a leftover temporary name never reused.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "platform/Json.h"
#include "settings/SlackConfig.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".config.json.*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

class SlackConfigTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    QString file() const { return home->filePath(".config/slack/config.json"); }
    QString folder() const { return home->filePath(".config/slack"); }

private slots:
    void init() { home = std::make_unique<QTemporaryDir>(); }

    void newFoldersArePrivateAndTheTokenIsTrimmed() {
        SlackConfig::save(QStringLiteral("  xoxb-123\n"), file());
        QCOMPARE(modeOf(home->filePath(".config")), 0700);
        QCOMPARE(modeOf(folder()), 0700);
        QCOMPARE(modeOf(file()), 0600);
        const QJsonObject o = QJsonDocument::fromJson(read(file())).object();
        QCOMPARE(o, (QJsonObject{{"bot_token", "xoxb-123"}}));
        QVERIFY(leftovers(folder()).isEmpty());
    }

    void otherKeysStaySortedAndTheModeTightens() {
        write(file(), R"({"zeta":{"b":1,"a":[true,null]},"bot_token":"old","alpha":"x"})");
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const int folderMode = modeOf(folder());
        SlackConfig::save(QStringLiteral("xoxb-new"), file());
        const QByteArray bytes = read(file());
        QCOMPARE(QJsonDocument::fromJson(bytes).object(),
                 (QJsonObject{{"alpha", "x"}, {"bot_token", "xoxb-new"}, {"zeta", QJsonObject{{"a", QJsonArray{true, QJsonValue()}}, {"b", 1}}}}));
        QVERIFY(bytes.indexOf("alpha") < bytes.indexOf("bot_token"));
        QVERIFY(bytes.indexOf("bot_token") < bytes.indexOf("zeta"));
        QVERIFY(bytes.contains('\n'));  // pretty-printed
        QCOMPARE(modeOf(file()), 0600);
        QCOMPARE(modeOf(folder()), folderMode);  // an existing folder keeps its mode
    }

    void filesThatAreNotAnObjectStayByteForByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("badConfig");
        QTest::newRow("array") << QByteArray("[1, 2]") << true;
        QTest::newRow("not JSON") << QByteArray("bot_token = xoxb\n") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void filesThatAreNotAnObjectStayByteForByte() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, badConfig);
        write(file(), bytes);
        bool threwBad = false, threwParse = false;
        try {
            SlackConfig::save(QStringLiteral("xoxb-1"), file());
        } catch (const SlackConfig::BadConfig&) {
            threwBad = true;
        } catch (const json::JsonError&) {
            threwParse = true;
        }
        QCOMPARE(threwBad, badConfig);
        QCOMPARE(threwParse, !badConfig);
        QCOMPARE(read(file()), bytes);
        QVERIFY(leftovers(folder()).isEmpty());
    }

    void aFileThatCannotBeReadFailsTheSave() {
        QDir().mkpath(file());  // a folder where the file should be
        QVERIFY_THROWS_EXCEPTION(std::exception, SlackConfig::save(QStringLiteral("xoxb-1"), file()));
        QVERIFY(QFileInfo(file()).isDir());
        QVERIFY(leftovers(folder()).isEmpty());
    }

    // A FIFO in the file's place fails the save at once (it would block the read) and stays.
    void aFifoFailsTheSaveAtOnce() {
        QDir().mkpath(folder());
        QCOMPARE(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
        QVERIFY_THROWS_EXCEPTION(std::exception, SlackConfig::save(QStringLiteral("xoxb-1"), file()));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(file()).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QVERIFY(leftovers(folder()).isEmpty());
    }

    // A linked file stays a link; the file it points to takes the token and keeps its keys.
    void aLinkedFileIsWrittenWhereItPoints() {
        const QString kept = home->filePath("dotfiles/slack.json");
        write(kept, R"({"team":"acme"})");
        QDir().mkpath(folder());
        QVERIFY(QFile::link(kept, file()));
        SlackConfig::save(QStringLiteral("xoxb-3"), file());
        QVERIFY(QFileInfo(file()).isSymLink());
        const QJsonObject object = QJsonDocument::fromJson(read(kept)).object();
        QCOMPARE(object.value("team").toString(), QStringLiteral("acme"));
        QCOMPARE(object.value("bot_token").toString(), QStringLiteral("xoxb-3"));
        QCOMPARE(modeOf(kept), 0600);
        QVERIFY(leftovers(folder()).isEmpty());
        QVERIFY(QDir(home->filePath("dotfiles")).entryList({".slack.json.*", ".config.json.*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void aLeftoverTemporaryFileIsNeverReused() {
        write(file(), R"({"team":"acme"})");
        const QString stale = folder() + "/.config.json.00000000-0000-0000-0000-000000000000";
        write(stale, "half a file");
        SlackConfig::save(QStringLiteral("xoxb-2"), file());
        QCOMPARE(read(stale), QByteArray("half a file"));
        QCOMPARE(leftovers(folder()), QStringList{QFileInfo(stale).fileName()});
        QCOMPARE(QJsonDocument::fromJson(read(file())).object().value("team").toString(), QStringLiteral("acme"));
    }

    void mergedTable() {
        QCOMPARE(QJsonDocument::fromJson(SlackConfig::merged(std::nullopt, QStringLiteral("   "))).object(),
                 (QJsonObject{{"bot_token", ""}}));
        QVERIFY_THROWS_EXCEPTION(std::exception, SlackConfig::merged(QByteArray("\"text\""), "t"));
    }

    void defaultPathIsInTheHomeFolder() {
        QCOMPARE(SlackConfig::path(), QDir::homePath() + "/.config/slack/config.json");
    }
};

VELMO_TEST_CLASS(SlackConfigTest)
#include "SlackConfigTest.moc"
