#pragma once
// What Google's redirect to the loopback listener carried: an authorization code, or an
// error (a refusal, for example) whose text is not interpreted here.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace velmo {

struct LoopbackReply {
    enum class Kind { code, error };
    Kind kind = Kind::code;
    QString value;

    static LoopbackReply code(QString value) { return {Kind::code, std::move(value)}; }
    static LoopbackReply error(QString value) { return {Kind::error, std::move(value)}; }
    bool isError() const { return kind == Kind::error; }
    bool operator==(const LoopbackReply&) const = default;

    // One query item: a name and, when the item had a "=", a value.
    using Item = QPair<QString, std::optional<QString>>;

    // Reads one HTTP request line: "GET", a target whose query carries `state` as its first
    // "state" item, and then either an "error" item with a value (it wins, even when empty)
    // or a non-empty "code". None for anything else.
    static std::optional<LoopbackReply> read(const QString& requestLine, const QString& state);
    // The request line of a received request: the first non-empty piece between CR LF pairs
    // (a bare LF does not end a line).
    static QString requestLine(const QByteArray& received);
    // A raw query split at "&", each item at its first "="; percent-escapes are decoded and
    // "+" stays "+".
    static QList<Item> queryItems(const QString& query);
    // The value of the first item called `name`; none when there is no such item or that
    // first one has no value.
    static std::optional<QString> queryItemValue(const QString& name, const QList<Item>& items);
    // The whole HTTP answer to a request that gave `reply` (none: 404 with an empty page).
    static QByteArray answer(const std::optional<LoopbackReply>& reply);
};

}  // namespace velmo
