/*
 * Carries an answer's cards out of the application: to the clipboard, the browser, another
 * application or the file manager. open() and openInEditor() build a custom-scheme address, ask
 * UrlOpener whether the desktop handles it, and finish in the callback, falling back to the web
 * link or to revealing the file. The Slack copy, the editor and the path copy are counted as the
 * island's events; only open() takes its place from the caller.
 */
#include "meeting/CardActions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include "analytics/Analytics.h"
#include "platform/Clipboard.h"
#include "platform/Log.h"
#include "platform/UrlOpener.h"

namespace velmo {

const QString CardActions::linearHost = QStringLiteral("linear.app");

ACardSource CardActions::sourceOf(const Card& card) {
    if (!card.source)
        return ACardSource::repo;
    return fromRaw<ACardSource>(*card.source).value_or(ACardSource::repo);
}

QString CardActions::slackText(const MeetingBlock& block) {
    QStringList lines;
    if (block.answer) {
        // Also matches the blanks before an address and a bracket on either side, so a bracketed
        // address leaves no empty brackets or double space behind.
        static const QRegularExpression web(QStringLiteral("\\s*\\(?https?://[^\\s)]+\\)?"));
        QString answer = *block.answer;
        answer.remove(web);
        lines.append(answer);
    }
    int n = 0;
    for (const Card& card : block.cards) {
        // Counts every card, linked or not, so a number is the card's position in the block.
        ++n;
        QString name;
        if (card.kind == QLatin1String("code")) {
            name = card.path.section(QLatin1Char('/'), -1);
        } else {
            name = card.title;
            name.replace(QStringLiteral("**"), QString());
            name.replace(QStringLiteral("~~"), QString());
            name.replace(QStringLiteral("`"), QString());
        }
        // A linked card at "src/app/main.cpp" is labelled "main.cpp"; one without a link shows its
        // whole path instead. Full encoding keeps a space or ">" in the address from breaking
        // Slack's <address|label> form.
        if (const std::optional<QUrl> link = card.link())
            lines.append(QString::number(n) + QStringLiteral(". <") + link->toString(QUrl::FullyEncoded) +
                         QLatin1Char('|') + name +
                         QLatin1Char('>'));
        else
            lines.append(QString::number(n) + QStringLiteral(". ") + card.path);
    }
    return lines.join(QLatin1Char('\n'));
}

void CardActions::copyForSlack(const MeetingBlock& block) {
    // The first card's source stands for the whole answer; with no cards no event is sent, yet the
    // text is still copied.
    if (!block.cards.isEmpty())
        Analytics::send(AnalyticsEvent::cardOpened(sourceOf(block.cards.first()), ACardAction::copySlack,
                                                   ACardPlace::island));
    Clipboard::current().setText(slackText(block));
}

std::optional<QUrl> CardActions::linearAppLink(const Card& card) {
    const std::optional<QUrl> link = card.link();
    if (!link || card.source != QStringLiteral("linear") || link->host() != linearHost ||
        link->scheme() != QLatin1String("https"))
        return std::nullopt;
    // Fully encoded, so spaces and Korean in the path survive the change of scheme.
    const QUrl app(QStringLiteral("linear://") + link->toString(QUrl::FullyEncoded).mid(8), QUrl::StrictMode);
    if (!app.isValid())
        return std::nullopt;
    return app;
}

void CardActions::open(const Card& card, ACardPlace place) {
    // Counted before the link is looked up, so a card without one still sends the event.
    Analytics::send(AnalyticsEvent::cardOpened(sourceOf(card), ACardAction::open, place));
    const std::optional<QUrl> link = card.link();
    if (!link)
        return;
    const std::optional<QUrl> app = linearAppLink(card);
    if (!app) {
        // Anything but a web link (file:, a custom scheme) is refused.
        UrlOpener::openWebLink(*link);
        return;
    }
    // Linear's own application when the desktop has one for its links, else the browser.
    UrlOpener::current().askHandler(*app, qApp, [app = *app, link = *link](bool has) {
        if (has)
            UrlOpener::current().open(app);
        else
            UrlOpener::openWebLink(link);
    });
}

void CardActions::openInEditor(const Card& card) {
    if (!card.localPath)
        return;
    Analytics::send(AnalyticsEvent::cardOpened(sourceOf(card), ACardAction::editor, ACardPlace::island));
    const QString path = *card.localPath;
    if (!QFileInfo(path).isAbsolute()) {
        Log::info(QStringLiteral("card file not opened: not an absolute path"));
        return;
    }
    const QUrl editor(QStringLiteral("vscode://file") + path + QLatin1Char(':') + QString::number(card.lineStart),
                      QUrl::StrictMode);
    // Without the editor the file is shown, never handed to its default application,
    // which for a script or an executable would run it.
    if (!editor.isValid()) {
        UrlOpener::current().reveal(path);
        return;
    }
    UrlOpener::current().askHandler(editor, qApp, [editor, path](bool has) {
        if (has)
            UrlOpener::current().open(editor);
        else
            UrlOpener::current().reveal(path);
    });
}

// Copies the card's own path, not the local one, so it works without a local file: "src/a.cpp:12".
void CardActions::copyPath(const Card& card) {
    Analytics::send(AnalyticsEvent::cardOpened(sourceOf(card), ACardAction::copyPath, ACardPlace::island));
    Clipboard::current().setText(card.path + QLatin1Char(':') + QString::number(card.lineStart));
}

}  // namespace velmo
