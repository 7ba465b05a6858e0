#include "engine/link/EngineLaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUuid>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "engine/link/EngineOverrides.h"
#include "platform/Endpoints.h"
#include "platform/Json.h"
#include "platform/PlatformError.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace velmo::EngineLaunch {

static QString ownFolder(const QString& ownDir) {
    return ownDir.isEmpty() ? QCoreApplication::applicationDirPath() : ownDir;
}

static bool executableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

QString findExecutable(const QProcessEnvironment& env, const QString& ownDir) {
    const QString configured = env.value(QStringLiteral("VELMO_ENGINE_BIN"));
    if (!configured.isEmpty()) {
        if (executableFile(configured))
            return configured;
        throw LaunchError(QStringLiteral("VELMO_ENGINE_BIN이 가리키는 파일을 실행할 수 없어요: ") + configured);
    }
    // Beside us: in the build tree, and in libexec/velmo where both are installed; an older
    // layout had the application in bin with the engine in libexec.
    const QString dir = ownFolder(ownDir);
    for (const QString& candidate :
         {dir + QStringLiteral("/velmo-engine"), dir + QStringLiteral("/../libexec/velmo/velmo-engine")}) {
        if (executableFile(candidate))
            return QDir::cleanPath(candidate);
    }
    throw LaunchError(QStringLiteral("앱 안에 검색 엔진이 없어요. 앱을 다시 설치해 주세요."));
}

QString root(const QProcessEnvironment& env) {
    return EngineOverrides::root(env, UserDefaults::standard()).value_or(Paths::dataRoot());
}

QStringList arguments(const std::optional<QString>& checkout, const std::optional<QString>& sample) {
    QStringList args{QStringLiteral("--index-dir"), QStringLiteral("index"), QStringLiteral("--data-dir"),
                     QStringLiteral("data")};
    if (checkout && !checkout->isEmpty())
        args << QStringLiteral("--repo-dir") << *checkout;
    if (sample && !sample->isEmpty())
        args << QStringLiteral("--sample-dir") << *sample;
    args << QStringLiteral("--exit-on-stdin-eof");
    return args;
}

std::optional<QString> sampleFolder(const QString& ownDir) {
    const QString dir = ownFolder(ownDir);
    for (const QString& candidate :
         {dir + QStringLiteral("/Sample"), Paths::installPrefix(dir) + QStringLiteral("/share/velmo/Sample")}) {
        const QFileInfo info(candidate);
        if (info.isDir())
            return info.canonicalFilePath();
    }
    return std::nullopt;
}

QString newToken() {
    auto one = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    return one() + one();
}

static QString relayBase() {
    // A relay the bundle names at an address that may not be used is not handed over (its
    // refusal is logged where the bundle is read): the engine then uses the user's own key.
    const QUrl relay = Endpoints::url(QStringLiteral("ai-proxy"));
    if (!Endpoints::usable(relay))
        return {};
    QString base = relay.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QStringList serviceAddressNames() {
    return {QStringLiteral("openrouter-direct"), QStringLiteral("github-api"), QStringLiteral("google-api"),
            QStringLiteral("linear-api"), QStringLiteral("notion-api")};
}

QList<std::pair<QString, QString>> bundleModels(const QJsonObject& bundle) {
    const QJsonObject models = bundle.value(QStringLiteral("aiModels")).toObject();
    const std::pair<QString, QString> named[] = {{QStringLiteral("transcription"), QStringLiteral("VELMO_STT_MODEL")},
                                                 {QStringLiteral("answer"), QStringLiteral("VELMO_ANSWER_MODEL")}};
    QList<std::pair<QString, QString>> found;
    for (const auto& [member, variable] : named) {
        // toString() gives "" for anything that is not a string.
        const QString model = models.value(member).toString().trimmed();
        if (!model.isEmpty())
            found.append({variable, model});
    }
    return found;
}

QStringList engineSettingNames() {
    // What velmo-engine reads from its environment, less what the app sets itself (the
    // token, the relay's addresses, the GitHub mode, the key files), and the engine's data
    // folder.
    QStringList names;
    for (const char* name : {"VELMO_CHAT_URL", "VELMO_CHAT_KEY", "VELMO_STT_URL", "VELMO_STT_KEY", "VELMO_STT_MODEL",
                             "VELMO_ANSWER_MODEL", "VELMO_OSTREL_MODEL", "VELMO_STT_LANGUAGE", "VELMO_BRIVANA_DIRECT_URL",
                             "VELMO_GATE_THRESHOLD", "VELMO_SHOW_THRESHOLD", "VELMO_VOICE_THRESHOLD", "VELMO_LOG_TEXT",
                             "VELMO_ENGINE_KEYRING", "VELMO_ENGINE_SCRIPT", "VELMO_OSTREL_FAIL", "VELMO_SLACK_API_URL",
                             "VELMO_SLACK_CONFIG", "VELMO_ROOT"})
        names.append(QString::fromLatin1(name));
    names.append(Endpoints::overrideVariable(QStringLiteral("ai-proxy")));
    for (const QString& name : serviceAddressNames())
        names.append(Endpoints::overrideVariable(name));
    return names;
}

QStringList launchSettings(const QProcessEnvironment& env) {
    QStringList given;
    for (const QString& name : engineSettingNames())
        if (!env.value(name).isEmpty())
            given.append(name);
    return given;
}

QProcessEnvironment environment(const QProcessEnvironment& inherited, const QString& token,
                                const QStringList& appArguments, const std::function<void()>& beforeRelay) {
    QProcessEnvironment env = inherited;
    env.insert(QStringLiteral("VELMO_ENGINE_TOKEN"), token);
    const QString path = inherited.contains(QStringLiteral("PATH")) ? inherited.value(QStringLiteral("PATH"))
                                                                    : QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin");
    env.insert(QStringLiteral("PATH"), path + QStringLiteral(":/opt/homebrew/bin:/usr/local/bin"));
    env.insert(QStringLiteral("VELMO_GITHUB_MODE"), QStringLiteral("none"));
    env.remove(QStringLiteral("VELMO_KEY_FILES"));
    if (beforeRelay)
        beforeRelay();
    const QString base = relayBase();
    if (base.isEmpty()) {
        // No relay in this build: the engine reaches the AI directly with the user's own key.
        env.remove(QStringLiteral("VELMO_OPENROUTER_URL"));
        env.remove(QStringLiteral("VELMO_OSTREL_URL"));
    } else {
        env.insert(QStringLiteral("VELMO_OPENROUTER_URL"), base + QStringLiteral("/ai/openrouter"));
        env.insert(QStringLiteral("VELMO_OSTREL_URL"), base + QStringLiteral("/ai/ostrel"));
    }
    // The services the engine reads for connected sources: the addresses the app itself
    // uses (the merged bundle, or VELMO_<NAME>_URL for one run), under the same variable
    // names, as they are written: the engine reads them by the rule the app does, so an
    // address the app refuses is refused there too, and never replaced by the built-in
    // public host, which only an address left empty leaves it.
    for (const QString& name : serviceAddressNames()) {
        const QString variable = Endpoints::overrideVariable(name);
        QString address = Endpoints::written(name);
        while (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        if (address.isEmpty())
            env.remove(variable);
        else
            env.insert(variable, address);
    }
    // The models the bundle names, unless this run names its own; the developer's stored
    // overrides come after and win over both.
    for (const auto& [variable, model] : bundleModels(Endpoints::bundleInfo()))
        if (env.value(variable).isEmpty())
            env.insert(variable, model);
    if (appArguments.contains(QStringLiteral("--ostrel-fail")))
        env.insert(QStringLiteral("VELMO_OSTREL_FAIL"), QStringLiteral("1"));
    return env;
}

QString logPath() { return Paths::stateDir() + QStringLiteral("/engine.log"); }
QString previousLogPath() { return olderLogPath(1); }
QString olderLogPath(int generation) { return logPath() + QLatin1Char('.') + QString::number(generation); }

std::optional<QString> rotateLog() {
    try {
        json::makePrivateFolder(Paths::stateDir());
    } catch (const PlatformError&) {
    }
    const QString current = logPath();
    // A crash loop restarts the engine several times; its first failure must outlive them.
    QFile::remove(olderLogPath(kLogGenerations));
    // A link moves on as a link, dangling or not; the new log is never opened through one,
    // which would empty or make a file wherever it points.
    // (The system's rename: Qt's refuses a link to nothing.)
    const auto moveOn = [](const QString& from, const QString& to) {
        ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
    };
    for (int g = kLogGenerations - 1; g >= 1; --g)
        moveOn(olderLogPath(g), olderLogPath(g + 1));
    moveOn(current, olderLogPath(1));
    const int fd = ::open(QFile::encodeName(current).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return current;
}

std::optional<int> handshakePort(const QByteArray& chunk) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(chunk);
    if (decoder.hasError())
        return std::nullopt;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(lines.first().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue port = doc.object().value(QStringLiteral("port"));
    if (!port.isDouble())
        return std::nullopt;
    const double value = port.toDouble();
    // A TCP port: 1 to 65535.
    if (std::floor(value) != value || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace velmo::EngineLaunch
