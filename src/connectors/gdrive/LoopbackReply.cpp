/*
 * Turns the bytes a browser sends to the loopback listener into a reply, and a reply into the
 * bytes sent back. The request line is cut out first, then its target is split into query items,
 * and `state` must match before an error or a code is looked at. The functions are static and
 * share no state.
 */
#include "connectors/gdrive/LoopbackReply.h"

#include <QStringList>
#include <QUrl>

namespace velmo {

std::optional<LoopbackReply> LoopbackReply::read(const QString& requestLine, const QString& state) {
    const QStringList pieces = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2 || pieces[0] != QLatin1String("GET"))
        return std::nullopt;
    QString target = pieces[1];
    // The target has no host, so one is put in front to let QUrl check it strictly; that URL is
    // then dropped and the text itself is parsed.
    if (!QUrl(QStringLiteral("http://127.0.0.1") + target, QUrl::StrictMode).isValid())
        return std::nullopt;
    // The raw query, as sent: a parser that decodes first could no longer tell an escaped
    // "&" or "=" from a separator.
    if (const qsizetype hash = target.indexOf(QLatin1Char('#')); hash >= 0)
        target.truncate(hash);
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return std::nullopt;
    const QList<Item> items = queryItems(target.mid(mark + 1));
    if (queryItemValue(QStringLiteral("state"), items) != state)
        return std::nullopt;
    // `?state=s&error=&code=c` gives an error with an empty value, while a bare `error` without
    // "=" has no value and falls through to the code.
    if (const auto error = queryItemValue(QStringLiteral("error"), items))
        return LoopbackReply::error(*error);
    if (const auto code = queryItemValue(QStringLiteral("code"), items); code && !code->isEmpty())
        return LoopbackReply::code(*code);
    return std::nullopt;
}

QString LoopbackReply::requestLine(const QByteArray& received) {
    const QStringList lines = QString::fromUtf8(received).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.first();
}

QList<LoopbackReply::Item> LoopbackReply::queryItems(const QString& query) {
    QList<Item> items;
    for (const QString& part : query.split(QLatin1Char('&'))) {
        // Splitting comes before decoding: `a=b%26c=d` gives the name `a` and the value `b&c=d`.
        // An empty query gives one item with an empty name and no value.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const auto decoded = [](const QString& s) { return QUrl::fromPercentEncoding(s.toUtf8()); };
        if (eq < 0)
            items.append({decoded(part), std::nullopt});
        else
            items.append({decoded(part.left(eq)), decoded(part.mid(eq + 1))});
    }
    return items;
}

std::optional<QString> LoopbackReply::queryItemValue(const QString& name, const QList<Item>& items) {
    for (const auto& [n, v] : items)
        if (n == name)
            return v;
    return std::nullopt;
}

QByteArray LoopbackReply::answer(const std::optional<LoopbackReply>& reply) {
    QByteArray body = QByteArrayLiteral(
        "<!doctype html><meta charset=utf-8><title>Velmo</title><p style=\"font:16px -apple-system;margin:40px\">");
    if (reply)
        body += reply->isError() ? QStringLiteral("연결하지 않았어요. 이 창을 닫아도 돼요.").toUtf8()
                                 : QStringLiteral("Google Drive를 연결했어요. 이 창을 닫고 Velmo로 돌아가세요.").toUtf8();
    body += "</p>";
    QByteArray out = reply ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n") : QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n");
    out += "Content-Type: text/html; charset=utf-8\r\n";
    // Counts UTF-8 bytes, not characters, so it must be taken once the body is complete.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

}  // namespace velmo
