#include "platform/DesktopProxy.h"

// GIO's headers name members "signals", which the toolkit's headers make a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <proxy.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <dlfcn.h>
#include <mutex>

namespace velmo {

namespace {

std::mutex standInMutex;
std::function<QString(const QUrl&)> standInAnswer;

// Taken only for short map accesses, never across a libproxy call.
std::mutex whyMutex;
QHash<QString, DesktopProxy::Answer> whys;  // unusable answer -> the answer that named it

// These two must match, letter for letter, what decide builds from the desktop's name plus "'s
// proxy settings": shownName and blockerOf recognise the setting by comparing whole strings.
const QString kGnomeSettings = QStringLiteral("GNOME's proxy settings");
const QString kKdeSettings = QStringLiteral("KDE's proxy settings");

// libproxy's answer for `url` (its first proxy): "" for none.
QString libproxyAnswer(const QUrl& url) {
    // One factory for the process: it loads libproxy's modules once, and serialises the
    // lookups of several threads itself.
    static pxProxyFactory* const factory = px_proxy_factory_new();
    // Without a factory the answer is the same as for no proxy.
    if (!factory)
        return {};
    char** proxies = px_proxy_factory_get_proxies(factory, url.toEncoded().constData());
    // Copied into a QString before the list is freed; a null or empty list gives an empty string,
    // which ends as "no proxy" below.
    const QString first = proxies && proxies[0] ? QString::fromUtf8(proxies[0]) : QString();
    px_proxy_factory_free_proxies(proxies);
    return first.isEmpty() || first == QLatin1String("direct://") ? QString() : first;
}

// A key of KDE's proxy settings as kreadconfig5 prints it, as libproxy's KDE plug-in reads
// it; `fallback` when it cannot be run.
QString kdeSetting(const QString& key, const QString& fallback) {
    // Starts a process and waits for it, up to 10 seconds, so this blocks the calling thread.
    QProcess read;
    read.start(QStringLiteral("kreadconfig5"), {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                                                QStringLiteral("Proxy Settings"), QStringLiteral("--key"), key,
                                                QStringLiteral("--default"), fallback});
    // A program that could not be started also makes waitForFinished return false. The kill and
    // the short wait after it keep a hung process from still running when its QProcess is
    // destroyed.
    if (!read.waitForFinished(10000) || read.exitStatus() != QProcess::NormalExit || read.exitCode() != 0) {
        read.kill();
        read.waitForFinished(1000);
        return fallback;
    }
    // Only the first line counts, without its line end: "1\n" becomes "1", which read() compares
    // as text.
    return QString::fromUtf8(read.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace

DesktopProxy::Settings DesktopProxy::Settings::read() {
    Settings out;
    const QString session = qEnvironmentVariable("DESKTOP_SESSION");
    // The sessions libproxy's own plug-ins follow, tested as they test them.
    if (qEnvironmentVariableIsSet("GNOME_DESKTOP_SESSION_ID") || session == QLatin1String("gnome") ||
        session == QLatin1String("mate")) {
        out.desktop = QStringLiteral("GNOME");
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        // The schema is looked up first because GSettings aborts the process when asked for one
        // that is not installed. When it is missing, the mode stays none and decide reports no
        // proxy.
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
        if (!schema)
            return out;
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* mode = g_settings_get_string(settings, "mode");
        gchar* pac = g_settings_get_string(settings, "autoconfig-url");
        const QString m = QString::fromUtf8(mode);
        out.pac = QString::fromUtf8(pac);
        // "auto" with an empty address means WPAD, with one it means that PAC file; any word other
        // than "manual" and "auto" counts as no proxy.
        out.mode = m == QLatin1String("manual") ? Mode::manual
                   : m == QLatin1String("auto") ? (out.pac.isEmpty() ? Mode::wpad : Mode::pac)
                                                : Mode::none;
        g_free(mode);
        g_free(pac);
        g_object_unref(settings);
        g_settings_schema_unref(schema);
        return out;
    }
    if (qEnvironmentVariableIsSet("KDE_FULL_SESSION")) {
        out.desktop = QStringLiteral("KDE");
        // The fallback "-1" matches no case below, so the mode stays none when kreadconfig5 cannot
        // be run or the key is not set.
        const QString type = kdeSetting(QStringLiteral("ProxyType"), QStringLiteral("-1"));
        if (type == QLatin1String("1")) {
            out.mode = Mode::manual;
        } else if (type == QLatin1String("2")) {
            out.pac = kdeSetting(QStringLiteral("Proxy Config Script"), QString());
            out.mode = out.pac.isEmpty() ? Mode::wpad : Mode::pac;
        } else if (type == QLatin1String("3")) {
            out.mode = Mode::wpad;
        }
        // "4", the environment's variables: already read by ProxyRule.
    }
    return out;
}

DesktopProxy::Plugins DesktopProxy::Plugins::installed() {
    Plugins out;
    QStringList folders;
    // When set, this variable replaces the library's own folder rather than adding to it.
    if (qEnvironmentVariableIsSet("PX_MODULE_PATH")) {
        folders.append(qEnvironmentVariable("PX_MODULE_PATH"));
    } else {
        // libproxy's own folder: "libproxy/<version>/modules" beside the library.
        Dl_info info{};
        // Finds the library file that holds a known libproxy function, and so the folder beside
        // it: /usr/lib/libproxy.so.1 leads to /usr/lib/libproxy/<version>/modules. Each version
        // folder found there is searched.
        if (::dladdr(reinterpret_cast<void*>(&px_proxy_factory_new), &info) && info.dli_fname) {
            const QDir base(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/libproxy"));
            for (const QString& version : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                folders.append(base.filePath(version) + QStringLiteral("/modules"));
        }
    }
    for (const QString& folder : std::as_const(folders))
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            // Each flag, once true, stays true across the folders; a folder that does not exist
            // lists no files and changes nothing.
            out.gnome = out.gnome || name == QLatin1String("config_gnome3.so");
            out.kde = out.kde || name == QLatin1String("config_kde.so");
            out.pacRunner =
                out.pacRunner || (name.startsWith(QLatin1String("pacrunner_")) && name.endsWith(QLatin1String(".so")));
        }
    return out;
}

// Touches nothing outside its arguments, so each combination of settings and plug-ins can be tried
// without a desktop. The checks run in order, and the first that fails gives the blocker.
DesktopProxy::Answer DesktopProxy::decide(const Settings& settings, const Plugins& plugins,
                                          const std::function<QString()>& ask) {
    using Mode = Settings::Mode;
    Answer out;
    // No desktop settings followed, or none naming a proxy: libproxy is not asked, so that
    // it reads no variable of the environment (HTTP_PROXY) that ProxyRule does not.
    if (settings.desktop.isEmpty() || settings.mode == Mode::none)
        return out;
    const bool gnome = settings.desktop == QLatin1String("GNOME");
    const QString named = settings.mode == Mode::pac    ? QStringLiteral("pac+") + settings.pac
                          : settings.mode == Mode::wpad ? QStringLiteral("wpad://")
                                                        : settings.desktop + QStringLiteral("'s proxy settings");
    if (!(gnome ? plugins.gnome : plugins.kde))
        return {{},
                named,
                QStringLiteral("libproxy cannot read %1's settings without %2")
                    .arg(settings.desktop, gnome ? QLatin1String("libproxy1-plugin-gsettings")
                                                 : QLatin1String("libproxy1-plugin-kconfig")),
                gnome ? Blocker::gnomePlugin : Blocker::kdePlugin};
    if (settings.mode == Mode::pac || settings.mode == Mode::wpad) {
        const QString scheme = settings.pac.section(QLatin1String("://"), 0, 0).toLower();
        if (!plugins.pacRunner)
            return {{}, named, QStringLiteral("no PAC runner is installed (libproxy1-plugin-webkit)"), Blocker::pacRunner};
        if (settings.mode == Mode::pac && scheme != QLatin1String("http") && scheme != QLatin1String("file"))
            return {{}, named, QStringLiteral("libproxy fetches a PAC file only over plain http or from a file"),
                    Blocker::pacAddress};
    }
    // Reached only when nothing blocks, so `unusable` stays empty, which is how lookup tells a
    // real answer from a named one.
    out.proxy = ask();
    return out;
}

QString DesktopProxy::lookup(const QUrl& url) {
    {
        std::lock_guard lock(standInMutex);
        if (standInAnswer)
            return standInAnswer(url);
    }
    // Settings and plug-ins are read afresh at each lookup, so a change in either counts from the
    // next one without a restart.
    const Answer answer = decide(Settings::read(), Plugins::installed(), [&] { return libproxyAnswer(url); });
    if (answer.unusable.isEmpty())
        return answer.proxy;
    // Locked only now, after the slow part, so that why and blockerOf on another thread do not
    // wait for a PAC file to be fetched. A later answer under the same name replaces the earlier
    // one.
    std::lock_guard lock(whyMutex);
    whys.insert(answer.unusable, answer);
    return answer.unusable;
}

QString DesktopProxy::why(const QString& answer) {
    std::lock_guard lock(whyMutex);
    // A name never filed gives a default Answer, whose `why` is empty.
    return whys.value(answer).why;
}

QString DesktopProxy::shownName(const QString& named) {
    if (named == kGnomeSettings)
        return QStringLiteral("GNOME 프록시 설정");
    if (named == kKdeSettings)
        return QStringLiteral("KDE 프록시 설정");
    // The four characters of "pac+" are cut off, leaving the address.
    if (named.startsWith(QLatin1String("pac+")))
        return QStringLiteral("프록시 자동 설정 파일 ") + named.mid(4);
    if (named == QLatin1String("wpad://") || named == QLatin1String("wpad:"))
        return QStringLiteral("WPAD 프록시 자동 찾기");
    // blockerOf relies on this empty result to tell a plain proxy address from a desktop setting.
    return {};
}

QString DesktopProxy::reasonText(Blocker blocker) {
    // No default case, so a compiler can warn when a new Blocker has no text here.
    switch (blocker) {
    case Blocker::none: return {};
    case Blocker::gnomePlugin:
        return QStringLiteral("GNOME 설정을 읽는 libproxy1-plugin-gsettings 패키지가 설치되어 있지 않아요");
    case Blocker::kdePlugin:
        return QStringLiteral("KDE 설정을 읽는 libproxy1-plugin-kconfig 패키지가 설치되어 있지 않아요");
    case Blocker::pacRunner:
        return QStringLiteral("PAC 파일을 실행하는 libproxy1-plugin-webkit 패키지가 설치되어 있지 않아요");
    case Blocker::pacAddress:
        return QStringLiteral("PAC 파일은 http 주소나 이 컴퓨터의 파일에서만 받을 수 있어요");
    }
    return {};
}

QString DesktopProxy::shortReason(Blocker blocker) {
    switch (blocker) {
    case Blocker::none: return {};
    case Blocker::gnomePlugin: return QStringLiteral("libproxy1-plugin-gsettings 패키지가 없어요");
    case Blocker::kdePlugin: return QStringLiteral("libproxy1-plugin-kconfig 패키지가 없어요");
    case Blocker::pacRunner: return QStringLiteral("libproxy1-plugin-webkit 패키지가 없어요");
    case Blocker::pacAddress: return QStringLiteral("https 주소의 PAC 파일은 받지 않아요");
    }
    return {};
}

QString DesktopProxy::reasonLine(Blocker blocker) {
    switch (blocker) {
    case Blocker::none: return {};
    case Blocker::gnomePlugin: return QStringLiteral("libproxy1-plugin-gsettings, which reads GNOME's settings, is not installed");
    case Blocker::kdePlugin: return QStringLiteral("libproxy1-plugin-kconfig, which reads KDE's settings, is not installed");
    case Blocker::pacRunner: return QStringLiteral("libproxy1-plugin-webkit, which runs a PAC file, is not installed");
    case Blocker::pacAddress: return QStringLiteral("a PAC file is fetched only from an http address or a file");
    }
    return {};
}

DesktopProxy::Blocker DesktopProxy::blockerOf(const QString& named) {
    // Needs no earlier lookup: decide gives this name only in manual mode with the plug-in
    // missing.
    if (named == kGnomeSettings)
        return Blocker::gnomePlugin;
    if (named == kKdeSettings)
        return Blocker::kdePlugin;
    if (shownName(named).isEmpty())
        return Blocker::none;
    // The engine names a PAC file without its path: its own lookup is this process's.
    const QString key = named == QLatin1String("wpad:") ? QStringLiteral("wpad://") : named;
    std::lock_guard lock(whyMutex);
    for (auto it = whys.cbegin(); it != whys.cend(); ++it)
        if (it.key() == key || it.key().startsWith(key + QLatin1Char('/')))
            return it.value().blocker;
    return Blocker::none;
}

DesktopProxy::Blocker DesktopProxy::blockerNamed(const QString& reason) {
    if (reason == QLatin1String("gnome_plugin"))
        return Blocker::gnomePlugin;
    if (reason == QLatin1String("kde_plugin"))
        return Blocker::kdePlugin;
    if (reason == QLatin1String("pac_runner"))
        return Blocker::pacRunner;
    if (reason == QLatin1String("pac_address"))
        return Blocker::pacAddress;
    return Blocker::none;
}

void DesktopProxy::standIn(std::function<QString(const QUrl&)> answer) {
    std::lock_guard lock(standInMutex);
    standInAnswer = std::move(answer);
}

}  // namespace velmo
