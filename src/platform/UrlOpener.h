#pragma once
// Opening links and showing files. Everything that leaves the application for the
// browser or the file manager goes through the one installed opener, so tests can put
// a recording opener in its place and nothing is ever launched from a test.
#include <QDBusConnection>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace velmo {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens the address with the desktop's default handler for its scheme.
    virtual bool open(const QUrl& url) = 0;
    // Whether some application is registered for the address's scheme.
    virtual bool hasHandler(const QUrl& url) = 0;
    // Shows the file selected in the file manager; the file itself is never opened or run.
    // Returns false at once when there is no such file. `shown`, when given, learns later
    // whether a file manager took the request (false also for a missing file).
    virtual bool reveal(const QString& path, std::function<void(bool shown)> shown = {}) = 0;

    // The opener of the process: the system opener unless a test installed another.
    static UrlOpener& current();
    // Installs `opener` (not owned) in place of the system opener; nullptr puts it back.
    static void install(UrlOpener* opener);

    // Links that come from indexed content (cards, documents, repositories) are outside
    // input: only http and https addresses with a host may be opened from them.
    static bool isWebLink(const QUrl& url);
    // Opens a link from indexed content through the current opener when it is a web
    // link; refuses (and logs the scheme) anything else.
    static bool openWebLink(const QUrl& url);
};

// The desktop underneath: xdg-open for addresses (under the session's file mode mask), the
// file manager's D-Bus service org.freedesktop.FileManager1 for showing files. When no file
// manager answers on the bus, the folder holding the file is opened instead.
class SystemUrlOpener final : public UrlOpener {
public:
    using DesktopOpen = std::function<bool(const QUrl&)>;
    // `desktopOpen` defaults to xdg-open, started by DetachedProgram; `handlerQuery` answers
    // hasHandler for schemes other than http, https and file (defaults to xdg-mime).
    explicit SystemUrlOpener(QDBusConnection bus = QDBusConnection::sessionBus(), DesktopOpen desktopOpen = {},
                             std::function<bool(const QString& scheme)> handlerQuery = {});

    bool open(const QUrl& url) override;
    bool hasHandler(const QUrl& url) override;
    bool reveal(const QString& path, std::function<void(bool shown)> shown = {}) override;

private:
    QDBusConnection bus_;
    DesktopOpen desktopOpen_;
    std::function<bool(const QString&)> handlerQuery_;
};

// A stand-in for tests: records what would have been opened or shown.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return openResult;
    }
    bool hasHandler(const QUrl& url) override { return handledSchemes.contains(url.scheme()); }
    bool reveal(const QString& path, std::function<void(bool shown)> shown = {}) override {
        revealed.append(path);
        if (shown)
            shown(revealShown);
        return true;
    }

    QList<QUrl> opened;
    QStringList revealed;
    QStringList handledSchemes{QStringLiteral("http"), QStringLiteral("https")};
    bool openResult = true;
    bool revealShown = true;  // what a reveal reports as its outcome
};

// Installs a recording opener for the life of a test scope.
class ScopedRecordingUrlOpener {
public:
    ScopedRecordingUrlOpener() { UrlOpener::install(&opener); }
    ~ScopedRecordingUrlOpener() { UrlOpener::install(nullptr); }
    RecordingUrlOpener* operator->() { return &opener; }
    RecordingUrlOpener opener;
};

}  // namespace velmo
