#include "meetingpage/transcript/TurnParts.h"

#include <algorithm>

namespace velmo {

namespace {

// Fills parts with the lines' pieces. For a line and a point in it, `size` is the
// characters left from there and `end` the line's last point; `cut` is where a piece of at
// most `room` characters that starts at a point ends (always past it), and `skip` where the
// next piece starts after a cut. With `trailing`, a part is charged the space that follows
// it (a line's joining space, or the space a cut left out), which its text ends with;
// otherwise the space that joins it to the piece before.
template <typename Size, typename End, typename Cut, typename Skip>
QList<TurnParts::Part> pack(int lines, int limit, bool trailing, Size size, End end, Cut cut, Skip skip) {
    limit = std::max(limit, 1);
    QList<TurnParts::Part> parts{TurnParts::Part{}};
    int used = 0;
    for (int i = 0; i < lines; ++i) {
        int from = 0;
        for (;;) {
            const int rest = size(i, from);
            const int cost = rest + (trailing ? (i + 1 < lines ? 1 : 0) : (used > 0 ? 1 : 0));
            if (used + cost <= limit) {
                parts.last().append(TurnParts::Span{i, from, end(i)});
                used += cost;
                break;
            }
            if (used > 0) {
                // What fits whole in a part of its own starts one.
                parts.append(TurnParts::Part{});
                used = 0;
                continue;
            }
            const int to = cut(i, from, limit);
            parts.last().append(TurnParts::Span{i, from, to});
            parts.append(TurnParts::Part{});
            from = skip(i, to);
            if (from >= end(i))
                break;
        }
    }
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

}  // namespace

QList<TurnParts::Part> TurnParts::plain(const QStringList& texts, int limit) {
    return pack(
        int(texts.size()), limit, true, [&](int i, int from) { return int(texts.at(i).size()) - from; },
        [&](int i) { return int(texts.at(i).size()); },
        [&](int i, int from, int room) {
            const QString& t = texts.at(i);
            // What is left of the line does not fit with the space after it, so the cut
            // falls before its end. At the last space within reach (the piece and that space
            // within `room`; not the line's own last, which goes with the line's joining space),
            // the space ending the part; else, inside a word, at the limit,
            // never between the two halves of a character outside the basic plane.
            const int last = int(t.size()) - 1;
            for (int at = std::min(from + room - 1, last - 1); at > from; --at)
                if (t.at(at) == QLatin1Char(' '))
                    return at;
            int end = std::min(from + room, last);
            if (t.at(end) == QLatin1Char(' '))  // the space would end the part past the limit
                end -= 1;
            end = std::max(end, from + 1);
            return t.at(end - 1).isHighSurrogate() && end - 1 > from ? end - 1 : end;
        },
        [&](int i, int to) { return to < texts.at(i).size() && texts.at(i).at(to) == QLatin1Char(' ') ? to + 1 : to; });
}

QList<TurnParts::Part> TurnParts::tokens(const QList<QList<int>>& lengths, int limit) {
    // Each line's running sum of its tokens' lengths, so that what is left of a line from a
    // token (its tokens and a space between each two) costs nothing to find.
    QList<QList<int>> sums;
    sums.reserve(lengths.size());
    for (const QList<int>& l : lengths) {
        QList<int> s{0};
        s.reserve(l.size() + 1);
        for (int n : l)
            s.append(s.last() + n);
        sums.append(s);
    }
    return pack(
        int(lengths.size()), limit, false,
        [&](int i, int from) {
            const QList<int>& s = sums.at(i);
            const int count = int(s.size()) - 1 - from;
            return count > 0 ? s.last() - s.at(from) + count - 1 : 0;
        },
        [&](int i) { return int(lengths.at(i).size()); },
        [&](int i, int from, int room) {
            const QList<int>& s = sums.at(i);
            int to = from + 1;
            while (to < lengths.at(i).size() && s.at(to + 1) - s.at(from) + (to - from) <= room)
                ++to;
            return to;
        },
        [](int, int to) { return to; });
}

QList<TurnParts::Part> TurnParts::plainAt(const QStringList& texts, const QList<int>& cuts) {
    QList<Part> parts{Part{}};
    qsizetype next = 0;
    int start = 0;  // where the line starts in the joined text
    for (int i = 0; i < texts.size(); ++i) {
        const QString& t = texts.at(i);
        const int size = int(t.size());
        // A cut at the line's start (the joining space went with the part before).
        while (next < cuts.size() && cuts.at(next) <= start) {
            if (!parts.last().isEmpty())
                parts.append(Part{});
            ++next;
        }
        int from = 0;
        while (next < cuts.size() && cuts.at(next) - start <= size) {
            const int at = cuts.at(next++) - start;
            if (at == size) {
                // Before the joining space, which ends this part.
                parts.last().append(Span{i, from, size});
                from = size;
                parts.append(Part{});
                continue;
            }
            // The part ends with the space before or at the cut (`text` adds it); the next
            // starts after it.
            const bool spaceBefore = t.at(at - 1) == QLatin1Char(' ');
            const bool spaceAt = !spaceBefore && t.at(at) == QLatin1Char(' ');
            parts.last().append(Span{i, from, spaceBefore ? at - 1 : at});
            parts.append(Part{});
            from = spaceAt ? at + 1 : at;
        }
        if (from < size || (from == 0 && size == 0))
            parts.last().append(Span{i, from, size});
        start += size + 1;
    }
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QList<TurnParts::Part> TurnParts::tokensAt(const QList<int>& counts, const QList<int>& cuts) {
    QList<Part> parts{Part{}};
    qsizetype next = 0;
    int start = 0;  // the line's first token among all
    for (int i = 0; i < counts.size(); ++i) {
        const int count = counts.at(i);
        int from = 0;
        while (next < cuts.size() && cuts.at(next) - start < count) {
            const int at = std::max(cuts.at(next++) - start, 0);
            if (at > from)
                parts.last().append(Span{i, from, at});
            if (!parts.last().isEmpty())
                parts.append(Part{});
            from = at;
        }
        if (from < count || count == 0)
            parts.last().append(Span{i, from, count});
        start += count;
    }
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QString TurnParts::text(const QStringList& texts, const Part& part) {
    QStringList pieces;
    pieces.reserve(part.size());
    for (const Span& s : part)
        pieces.append(texts.at(s.line).mid(s.from, s.to - s.from));
    QString out = pieces.join(QLatin1Char(' '));
    // The space between this part and the next: the one a cut inside a line left out, or
    // the one that joins the line to the next.
    if (!part.isEmpty()) {
        const Span& s = part.last();
        const QString& t = texts.at(s.line);
        if (s.to < t.size() ? t.at(s.to) == QLatin1Char(' ') : s.line + 1 < texts.size())
            out.append(QLatin1Char(' '));
    }
    return out;
}

}  // namespace velmo
