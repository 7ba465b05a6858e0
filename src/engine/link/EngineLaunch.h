#pragma once
// Everything that passes between the app and velmo-engine at start-up: where the
// executable is, the data root (its working directory), the command line, the
// environment with the per-launch token, the engine log and the handshake line.
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace velmo {

// The executable cannot be used; `message` is Korean, for the user.
struct LaunchError : std::runtime_error {
    QString message;
    explicit LaunchError(QString message) : std::runtime_error(message.toStdString()), message(std::move(message)) {}
    bool operator==(const LaunchError& other) const { return message == other.message; }
};

namespace EngineLaunch {

// VELMO_ENGINE_BIN when set and not empty (then the only candidate), else "velmo-engine"
// in `ownDir` (the folder of our own executable when empty), else in
// `ownDir`/../libexec/velmo (an installed Velmo). Throws LaunchError with
// "VELMO_ENGINE_BIN이 가리키는 파일을 실행할 수 없어요: <value>" or
// "앱 안에 검색 엔진이 없어요. 앱을 다시 설치해 주세요.".
QString findExecutable(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                       const QString& ownDir = {});

// VELMO_ROOT when set and not empty (taken as it is), else a stored "engineRoot" the
// developer chose, else Paths::dataRoot().
QString root(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// "--index-dir" "index" "--data-dir" "data" ["--repo-dir" checkout] ["--sample-dir" sample]
// "--exit-on-stdin-eof"; an empty value counts as absent.
QStringList arguments(const std::optional<QString>& checkout, const std::optional<QString>& sample);

// The practice data folder "Sample" that ships with the app (beside the executable, or
// in ../share/velmo), when there is one.
std::optional<QString> sampleFolder(const QString& ownDir = {});

// A fresh 72-character launch token: two upper-case canonical UUIDs back to back.
QString newToken();

// The outside services the engine itself calls, by their names in the bundle information:
// "openrouter-direct" (the OpenAI-compatible service the user's own AI key is used with)
// and the sources' APIs.
QStringList serviceAddressNames();

// The AI models the bundle information names ("aiModels": {"transcription", "answer"}),
// as the engine variables that carry them (VELMO_STT_MODEL, VELMO_ANSWER_MODEL); a member
// that is missing, empty or not a string names none.
QList<std::pair<QString, QString>> bundleModels(const QJsonObject& bundle);

// The variables an engine launch takes from the environment (see launchSettings).
QStringList engineSettingNames();
// The variables of `env` (set and not empty) that an engine launch takes from the
// environment: the AI service's address, keys and models, the engine's own tuning, its
// data folder and the addresses the app hands it. They are read when Velmo starts its
// engine, so a launch that hands over to a running Velmo cannot apply them.
QStringList launchSettings(const QProcessEnvironment& env);

// The engine's environment: `inherited` with VELMO_ENGINE_TOKEN, PATH (+ extra folders),
// VELMO_GITHUB_MODE=none, VELMO_KEY_FILES removed, then - after `beforeRelay` has run -
// the AI relay addresses from Endpoints("ai-proxy") (none at all when it names no relay:
// the engine then uses the user's own key directly), each of serviceAddressNames() as
// Endpoints gives it under its Endpoints::overrideVariable (removed when empty), the
// bundle's AI models where `inherited` names none, and VELMO_OSTREL_FAIL=1 when `appArguments` holds "--ostrel-fail".
QProcessEnvironment environment(const QProcessEnvironment& inherited, const QString& token,
                                const QStringList& appArguments, const std::function<void()>& beforeRelay = {});

// The engine log files in the state folder.
QString logPath();          // .../engine.log
QString previousLogPath();  // .../engine.log.1
// The logs of earlier launches: engine.log.1 (the previous one) up to engine.log.5.
constexpr int kLogGenerations = 5;
QString olderLogPath(int generation);
// Shifts engine.log.N to N+1 (dropping the oldest) and engine.log to engine.log.1, and
// creates an empty engine.log for the user alone. Returns its path,
// or nothing when it cannot be opened for writing (the engine's standard error then
// goes unredirected). Every failure of the rotation itself is ignored.
std::optional<QString> rotateLog();

// The port of a handshake chunk: the chunk's bytes must be valid UTF-8, and its first
// non-empty line a JSON object whose "port" is an integer from 1 to 65535. Nothing otherwise.
std::optional<int> handshakePort(const QByteArray& chunk);

}  // namespace EngineLaunch
}  // namespace velmo
