#pragma once
// Opening links and showing files. Everything that leaves the application for the
// browser or the file manager goes through the one installed opener, so tests can put
// a recording opener in its place and nothing is ever launched from a test.
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace velmo {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens the address with the desktop's default handler for its scheme.
    virtual bool open(const QUrl& url) = 0;
    // Asks whether some application is registered for the address's scheme: `answer`
    // hears it on the calling thread while `context` lives, at once for http, https and
    // file, else once the desktop has answered (no, when it has not within
    // kHandlerWaitMs). The question may start another program, which the caller never
    // waits for.
    virtual void askHandler(const QUrl& url, QObject* context, std::function<void(bool has)> answer) = 0;
    static constexpr int kHandlerWaitMs = 2'000;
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
    // `desktopOpen` defaults to xdg-open, started by DetachedProgram; `handlerQuery` is the
    // program (and its first arguments) that askHandler runs for schemes other than http,
    // https and file, "x-scheme-handler/<scheme>" appended: a scheme has a handler when it
    // ends well and prints one (defaults to `xdg-mime query default`).
    explicit SystemUrlOpener(QDBusConnection bus = QDBusConnection::sessionBus(), DesktopOpen desktopOpen = {},
                             QStringList handlerQuery = {});

    bool open(const QUrl& url) override;
    void askHandler(const QUrl& url, QObject* context, std::function<void(bool has)> answer) override;
    bool reveal(const QString& path, std::function<void(bool shown)> shown = {}) override;
    // How long a reveal waits to hear xdg-open end before it tells that the folder was not
    // shown (xdg-open may run the file manager in its place, and end only when it closes).
    static constexpr int kRevealWaitMs = 10'000;

private:
    QDBusConnection bus_;
    DesktopOpen desktopOpen_;
    QStringList handlerQuery_;
    bool hearsXdgOpen_ = false;  // no `desktopOpen` was given: a reveal hears how xdg-open ends
};

// A stand-in for tests: records what would have been opened or shown.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return openResult;
    }
    void askHandler(const QUrl& url, QObject*, std::function<void(bool has)> answer) override {
        answer(handledSchemes.contains(url.scheme()));
    }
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
