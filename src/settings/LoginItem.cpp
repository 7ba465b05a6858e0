#include "settings/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <atomic>

#include "platform/DocumentFile.h"
#include "platform/FileWriter.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UrlOpener.h"

namespace velmo {

namespace {

std::atomic<LoginItem*> installedItem{nullptr};

void failed(const QString& what) { Log::info(QStringLiteral("login item: ") + what); }

bool pending(const QString& path) {
    return FileWriter::shared().pendingPaths().contains(QFileInfo(path).absoluteFilePath());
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
    // The entry on its way is enabled: what the disk will hold once the sync is done.
    if (pending(path))
        return Status::enabled;
    const QFileInfo info(path);
    if (!info.exists())
        return Status::notRegistered;
    QFile file(path);
    // Something that is there but cannot be read still takes the entry's place.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return Status::enabled;
    return enabledByText(QString::fromUtf8(file.read(64 * 1024))) ? Status::enabled : Status::notRegistered;
}

void AutostartLoginItem::registerApp(QObject* context, Done done) {
    const QString path = Paths::autostartFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        failed(QStringLiteral("cannot make %1").arg(Paths::display(folder)));
        done(false);
        return;
    }
    FileWriter::shared().write(path, entry(program()).toUtf8(), &DocumentFile::write, context,
                               [path, done = std::move(done)](const FileWriter::Outcome& outcome) {
                                   if (outcome.written())
                                       Log::info(QStringLiteral("login item on"));
                                   else if (!outcome.dropped)
                                       failed(QStringLiteral("cannot write %1 (%2)")
                                                  .arg(Paths::display(path), outcome.reason));
                                   done(outcome.written());
                               });
}

void AutostartLoginItem::unregisterApp(QObject*, Done done) {
    const QString path = Paths::autostartFile();
    // An entry still on its way would come back once its write lands.
    FileWriter::shared().drop(path);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        Log::info(QStringLiteral("login item off (was not there)"));
        done(true);
        return;
    }
    QFile file(path);
    if (info.isDir() || !file.remove()) {
        failed(QStringLiteral("cannot remove %1").arg(Paths::display(path)));
        done(false);
        return;
    }
    Log::info(QStringLiteral("login item off"));
    done(true);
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
