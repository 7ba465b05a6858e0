#include "settings/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <atomic>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/UrlOpener.h"

namespace velmo {

namespace {

std::atomic<LoginItem*> installedItem{nullptr};

PlatformError failure(int code, const QString& what) {
    Log::info(QStringLiteral("login item: ") + what);
    return PlatformError(code, what);
}

}  // namespace

LoginItem& LoginItem::current() {
    if (LoginItem* item = installedItem.load())
        return *item;
    static AutostartLoginItem autostart;
    return autostart;
}

void LoginItem::install(LoginItem* item) { installedItem.store(item); }

AutostartLoginItem::AutostartLoginItem(QString program) : program_(std::move(program)) {}

QString AutostartLoginItem::program() const {
    return program_.isEmpty() ? QCoreApplication::applicationFilePath() : program_;
}

QString AutostartLoginItem::execArgument(const QString& program) {
    // A quoted argument escapes ", `, $ and \ with a backslash; the Exec value, being a
    // string of the entry, then writes every backslash twice.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    // A percent sign would be read as a field code.
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QString AutostartLoginItem::entry(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velmo\n"
                          "Exec=env VELMO_LOGIN_ITEM=1 %1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(program));
}

bool AutostartLoginItem::enabledByText(const QString& text) {
    bool inEntry = false;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return false;
    }
    return true;
}

LoginItem::Status AutostartLoginItem::status() {
    const QString path = Paths::autostartFile();
    const QFileInfo info(path);
    if (!info.exists())
        return Status::notRegistered;
    QFile file(path);
    // Something that is there but cannot be read still takes the entry's place.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return Status::enabled;
    return enabledByText(QString::fromUtf8(file.read(64 * 1024))) ? Status::enabled : Status::notRegistered;
}

void AutostartLoginItem::registerApp() {
    const QString path = Paths::autostartFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw failure(1, QStringLiteral("cannot make %1").arg(Paths::display(folder)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry(program()).toUtf8()) < 0 || !file.commit())
        throw failure(2, QStringLiteral("cannot write %1 (%2)").arg(Paths::display(path), file.errorString()));
    Log::info(QStringLiteral("login item on"));
}

void AutostartLoginItem::unregisterApp() {
    const QString path = Paths::autostartFile();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        Log::info(QStringLiteral("login item off (was not there)"));
        return;
    }
    QFile file(path);
    if (info.isDir() || !file.remove())
        throw failure(3, QStringLiteral("cannot remove %1").arg(Paths::display(path)));
    Log::info(QStringLiteral("login item off"));
}

void AutostartLoginItem::openSettings() {
    const QFileInfo folder(QFileInfo(Paths::autostartFile()).absolutePath());
    // A folder opens in the file manager; anything else in its place is only shown, never
    // opened; with nothing there the folder above it opens.
    if (folder.isDir())
        UrlOpener::current().open(QUrl::fromLocalFile(folder.absoluteFilePath()));
    else if (folder.exists())
        UrlOpener::current().reveal(folder.absoluteFilePath());
    else
        UrlOpener::current().open(QUrl::fromLocalFile(folder.absolutePath()));
}

}  // namespace velmo
