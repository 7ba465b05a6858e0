/*
 * Finds which settings a launch gives that a running Velmo lacks, and words the notice about them.
 * unapplied() walks the table built by names() and compares the launch's environment with another
 * one, which environmentOf() can read from /proc. An environment that cannot be read comes back as
 * nullopt, and unapplied() then reports all that the launch sets. note() turns the names into
 * terminal text; no state is kept between calls.
 */
#include "app/LaunchSettings.h"

#include <QFile>

#include "design/KeyText.h"
#include "engine/link/EngineLaunch.h"
#include "platform/Endpoints.h"

namespace velmo {

QStringList LaunchSettings::serviceNames() {
    return {QStringLiteral("account"),      QStringLiteral("ai-proxy"),   QStringLiteral("models"),
            QStringLiteral("relay"),        QStringLiteral("google-auth"), QStringLiteral("google-token"),
            QStringLiteral("google-api"),   QStringLiteral("github"),     QStringLiteral("github-api"),
            QStringLiteral("linear"),       QStringLiteral("linear-api"), QStringLiteral("notion-api"),
            QStringLiteral("openrouter-direct")};
}

QStringList LaunchSettings::names() {
    QStringList names = EngineLaunch::engineSettingNames();
    for (const QString& service : serviceNames())
        names.append(Endpoints::overrideVariable(service));
    // What the app itself reads when it starts. Left out: what only says how Velmo was
    // started (VELMO_LOGIN_ITEM) or that it runs under tests (VELMO_TEST_RUN), and what the
    // app sets for its engine itself.
    for (const char* name : {"VELMO_BUNDLE_INFO", "VELMO_UPDATE_FEED_URL", "VELMO_ANALYTICS_URL", "VELMO_MODEL_URL",
                             "VELMO_VOICE_MODEL", "VELMO_MODEL_DIR", "VELMO_GDRIVE_CLIENT_FILE", "VELMO_ENGINE_BIN",
                             "VELMO_GH"})
        names.append(QString::fromLatin1(name));
    // Keeps the first of equal names, so the engine's settings stay in front and unapplied()
    // cannot list a name twice.
    names.removeDuplicates();
    return names;
}

QStringList LaunchSettings::unapplied(const QProcessEnvironment& launch,
                                      const std::optional<QProcessEnvironment>& running) {
    QStringList out;
    for (const QString& name : names()) {
        // value() gives an empty string both for an unset variable and for one set to nothing, so
        // neither is reported.
        const QString value = launch.value(name);
        if (value.isEmpty())
            continue;
        if (running && running->contains(name) && running->value(name) == value)
            continue;
        out.append(name);
    }
    return out;
}

std::optional<QProcessEnvironment> LaunchSettings::environmentOf(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    // The kernel's copy of what the process was started with; readable by its own user.
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 kMaxBytes = 4 << 20;
    const QByteArray bytes = file.read(kMaxBytes);
    // Nothing read counts as unknown rather than as an empty environment.
    if (bytes.isEmpty() || file.error() != QFile::NoError)
        return std::nullopt;
    QProcessEnvironment env;
    for (const QByteArray& entry : bytes.split('\0')) {
        // Only the first '=' separates: "A=b=c" becomes A with the value "b=c". The block's
        // closing NUL leaves an empty last piece, where eq is -1, and it is skipped like an entry
        // without a name.
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromLocal8Bit(entry.left(eq)), QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    return env;
}

QString LaunchSettings::note(const QStringList& names, bool tray, const QString& bundle) {
    const QString how =
        tray ? QStringLiteral("the tray menu's \"Velmo 종료\", or %1 in its main window").arg(KeyText::quit())
             : QStringLiteral("click Velmo at the top of the screen and choose \"Velmo 종료\", or press %1 in its "
                              "main window")
                   .arg(KeyText::quit());
    // One arg() call with all three texts fills the markers in a single pass, so a '%' followed by
    // a digit in the bundle's path stays as it is.
    return QStringLiteral("velmo: Velmo is already running, so this launch's settings were not applied: %1\n"
                          "velmo: to apply them, quit the running Velmo first (%2), then start it again with them; "
                          "the AI service and its models can also be named in %3\n")
        .arg(names.join(QStringLiteral(", ")), how, bundle);
}

}  // namespace velmo
