/*
 * Builds text with a style for each character and turns it into markup. append grows the text and
 * the style list by the same length, which runs depends on when it reads both with one index;
 * markup then wraps each run by itself.
 */
#include "island/StyledText.h"

namespace velmo {

StyledText StyledText::plain(const QString& text) {
    StyledText t;
    t.append(text, {});
    return t;
}

void StyledText::append(const QString& more, const Style& style) {
    text += more;
    for (qsizetype i = 0; i < more.size(); ++i)
        styles.append(style);
}

QList<StyledText::Run> StyledText::runs() const {
    QList<Run> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (out.isEmpty() || !(out.last().style == styles[i]))
            out.append(Run{QString(), styles[i]});
        out.last().text += text[i];
    }
    return out;
}

QString StyledText::markup() const {
    QString out;
    for (const Run& run : runs()) {
        // Escaping has to come first, or the line breaks, hard spaces and tags added below would
        // be escaped too and show as text.
        QString body = run.text.toHtmlEscaped();
        body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // Runs of spaces stay as typed.
        body.replace(QStringLiteral("  "), QStringLiteral(" &nbsp;"));
        if (run.style.code)
            body = QStringLiteral("<tt>") + body + QStringLiteral("</tt>");
        if (run.style.strike)
            body = QStringLiteral("<s>") + body + QStringLiteral("</s>");
        if (run.style.italic)
            body = QStringLiteral("<i>") + body + QStringLiteral("</i>");
        if (run.style.bold)
            body = QStringLiteral("<b>") + body + QStringLiteral("</b>");
        out += body;
    }
    return out;
}

}  // namespace velmo
