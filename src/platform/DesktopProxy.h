#pragma once
// The proxy the desktop's network settings name for an address (GNOME's or KDE's proxy
// settings, a PAC file or WPAD), read through libproxy: what the toolkit followed before
// Velmo's requests took the environment's rule. Asking may take long (a PAC file is fetched
// and run), so it is never done on the main thread (ProxyRule::askDesktop runs it on a
// thread of its own that nothing waits for at exit).
//
// libproxy is asked only where the desktop's settings name a proxy it can follow: outside a
// GNOME or KDE session, or with settings that name none, it would answer from the
// environment's variables (HTTP_PROXY among them), which ProxyRule has read by its own
// rule already. A PAC file or WPAD that libproxy cannot run (no PAC runner installed, or a
// PAC file at an https address, which it cannot fetch), and settings it cannot read (their
// plug-in missing), name a proxy that cannot be used: libproxy would answer "direct".
#include <QString>
#include <QUrl>
#include <functional>

namespace velmo {

class DesktopProxy {
public:
    // What the desktop's proxy settings say, read as libproxy's own plug-ins read them:
    // GNOME's through GSettings in a GNOME or MATE session, KDE's through kreadconfig5 in a
    // KDE one.
    struct Settings {
        enum class Mode { none, manual, pac, wpad };
        QString desktop;  // "GNOME", "KDE"; "" when the session's settings are neither
        Mode mode = Mode::none;  // none also for KDE's "use the environment's variables"
        QString pac;             // the PAC file's address (Mode::pac)
        static Settings read();
    };
    // Which of libproxy's plug-ins are installed: those that read GNOME's and KDE's
    // settings, and one that runs a PAC file.
    struct Plugins {
        bool gnome = false;
        bool kde = false;
        bool pacRunner = false;
        static Plugins installed();
    };
    // What keeps Velmo from following the desktop's settings: libproxy's plug-in that reads
    // GNOME's or KDE's settings is not installed, no PAC runner is, or the PAC file is at an
    // address libproxy cannot fetch.
    enum class Blocker { none, gnomePlugin, kdePlugin, pacRunner, pacAddress };
    // The desktop's proxy: `proxy` ("" for none), or `unusable` naming one that cannot be
    // used ("pac+http://…", "wpad://", "GNOME's proxy settings"), `why` (for the log) and
    // `blocker`. libproxy (`ask`) is asked only when the settings name a proxy it can follow.
    struct Answer {
        QString proxy;
        QString unusable;
        QString why;
        Blocker blocker = Blocker::none;
        bool operator==(const Answer&) const = default;
    };
    static Answer decide(const Settings& settings, const Plugins& plugins, const std::function<QString()>& ask);

    // The proxy for `url` as the desktop names it ("http://host:port", "socks5://host:port"),
    // a name of one that cannot be used (decide), or "" for none. Blocking.
    static QString lookup(const QUrl& url);
    // Why the proxy `answer` of lookup cannot be used, when decide said; else "".
    static QString why(const QString& answer);

    // The words a user reads for what the desktop names that cannot be followed: `named`
    // as lookup gives it, or as either process names the proxy that failed a request (the
    // PAC file's address may have lost its path): "GNOME 프록시 설정", "KDE 프록시 설정",
    // "프록시 자동 설정 파일 http://…", "WPAD 프록시 자동 찾기"; "" for a proxy's address.
    static QString shownName(const QString& named);
    // Why it cannot be followed, in those words, naming the package to install; "" for none.
    static QString reasonText(Blocker blocker);
    // The same in a few words, for the one line the island's pill has room for.
    static QString shortReason(Blocker blocker);
    // The same in English, for the log.
    static QString reasonLine(Blocker blocker);
    // The reason for `named` (as for shownName): GNOME's or KDE's settings cannot be read
    // for one reason only; a PAC file or WPAD has the reason a lookup of this process found.
    static Blocker blockerOf(const QString& named);
    // The reason the engine names with a desktop's setting that failed its request
    // ("gnome_plugin", "kde_plugin", "pac_runner", "pac_address"); none for another word.
    static Blocker blockerNamed(const QString& reason);
    // Stands in for the desktop's settings (tests); an empty function gives libproxy back.
    static void standIn(std::function<QString(const QUrl&)> answer);
};

}  // namespace velmo
