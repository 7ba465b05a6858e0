#pragma once
// The proxy the desktop's network settings name for an address (GNOME's or KDE's proxy
// settings, a PAC file), read through libproxy: what the toolkit followed before Velmo's
// requests took the environment's rule. Asking may take long (a PAC file is fetched and
// run), so it is never done on the main thread (ProxyRule::askDesktop runs it on a thread of
// its own that nothing waits for at exit).
#include <QString>
#include <QUrl>
#include <functional>

namespace velmo {

class DesktopProxy {
public:
    // The proxy for `url` as libproxy names it ("http://host:port", "socks5://host:port",
    // "pac+http://…" when it could not run a PAC file); "" for none. Blocking.
    static QString lookup(const QUrl& url);
    // Stands in for the desktop's settings (tests); an empty function gives libproxy back.
    static void standIn(std::function<QString(const QUrl&)> answer);
};

}  // namespace velmo
