/*
 * Wraps the words of transcript lines into rows and tells where each word lies and which one is
 * heard. The static functions hold no state: arrange wraps sizes into rows, place turns rows into
 * rectangles, hit searches those. In the item, words_, sizes_ and rects_ go by one index, so new
 * lines or a new font lead to measuring, wrapping and placing in that order, with measured_ and
 * rowsWidth_ telling relayout what it can skip. The heard word comes in apart from this, through
 * signals of the line foci, and moves only current_.
 */
#include "meetingpage/playback/WordLayout.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

#include "meetingpage/transcript/LineFocus.h"

namespace velmo {

namespace {

// The rows' height: their heights and a gap between each two.
qreal stackedHeight(const QList<WordLayout::Row>& rows, qreal lineGap) {
    qreal height = 0;
    for (const WordLayout::Row& row : rows)
        height += row.height;
    // Two rows of 20 with a gap of 4 give 44. At least one row is needed: none would give minus
    // one gap, so relayout tests for that first.
    return height + lineGap * qreal(rows.size() - 1);
}

}  // namespace

WordLayout::WordLayout(QQuickItem* parent) : QQuickItem(parent) {}

// ---- rules ------------------------------------------------------------------------------

QList<WordLayout::Row> WordLayout::arrange(const QList<QSizeF>& sizes, qreal width, qreal space) {
    // Starts with one empty row so that last() is valid at once; with no sizes, that empty row of
    // height 0 is the result.
    QList<Row> rows{Row{}};
    for (int i = 0; i < sizes.size(); ++i) {
        const qreal w = sizes.at(i).width();
        const qreal h = sizes.at(i).height();
        // A row's first word is taken without a width test, so a word too wide still lands
        // somewhere. With width 100 and space 5, words of 40 and 55 fill a row exactly (40 + 5 +
        // 55), and a third of 30 starts the next.
        if (!rows.last().items.isEmpty() && rows.last().width + space + w > width)
            rows.append(Row{});
        Row& row = rows.last();
        row.width += row.items.isEmpty() ? w : space + w;
        row.items.append(i);
        row.height = std::max(row.height, h);
    }
    return rows;
}

QSizeF WordLayout::fit(const QList<QSizeF>& sizes, std::optional<qreal> width, qreal space, qreal lineGap) {
    // With no width proposed, nothing can pass infinity, so all words stay on one row.
    const QList<Row> rows = arrange(sizes, width.value_or(std::numeric_limits<qreal>::infinity()), space);
    qreal widest = 0;
    for (const Row& row : rows)
        widest = std::max(widest, row.width);
    return {width.value_or(widest), stackedHeight(rows, lineGap)};
}

QList<QRectF> WordLayout::place(const QList<Row>& rows, const QList<QSizeF>& sizes, qreal space, qreal lineGap) {
    // Indexed by word, not by row. A word that no row holds keeps an empty rectangle, which hit
    // can never match.
    QList<QRectF> rects(sizes.size());
    qreal y = 0;
    for (const Row& row : rows) {
        qreal x = 0;
        for (int i : row.items) {
            rects[i] = QRectF(QPointF(x, y), sizes.at(i));
            x += sizes.at(i).width() + space;
        }
        y += row.height + lineGap;
    }
    return rects;
}

int WordLayout::hit(const QList<QRectF>& rects, QPointF point) {
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF& r = rects.at(i);
        // Edges as a pointer sees them: the left and top inside, the right and bottom not.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return i;
    }
    // Points in the spaces between words or the gaps between rows end here too.
    return -1;
}

// Appends to `keys` and `counts` without clearing them; either may be null. A line without tokens
// still adds its key and a 0, which keeps both lists in step with the lines.
QList<WordTokens::Token> WordLayout::words(const QVariantList& lines, QStringList* keys, QList<int>* counts) {
    QList<WordTokens::Token> out;
    for (const QVariant& value : lines) {
        const QVariantMap line = value.toMap();
        const QList<WordTokens::Token> tokens = WordTokens::tokens(line);
        if (keys)
            keys->append(line.value(QStringLiteral("key")).toString());
        if (counts)
            counts->append(int(tokens.size()));
        out += tokens;
    }
    return out;
}

QSizeF WordLayout::measure(const QString& text, const QFont& font) {
    // As a plain text item lays it out: line breaks start new lines, nothing wraps.
    QString shown = text;
    // QTextLayout breaks a line at the Unicode separator, not at a newline character.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    qreal width = 0;
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e6);
        width = std::max(width, line.naturalTextWidth());
        height += line.height();
    }
    layout.endLayout();
    return {width, height};
}

// ---- the item ---------------------------------------------------------------------------

void WordLayout::setLines(const QVariantList& lines) {
    if (lines_ == lines)
        return;
    lines_ = lines;
    keys_.clear();
    counts_.clear();
    // Both lists were emptied above because words() only appends.
    words_ = words(lines_, &keys_, &counts_);
    firsts_.clear();
    totals_.clear();
    for (int i = 0; i < lines_.size(); ++i) {
        const QVariantMap line = lines_.at(i).toMap();
        firsts_.append(line.value(QStringLiteral("first")).toInt());
        // A line without a "count" is a whole one: its total is its own number of tokens, and its
        // missing "first" reads as 0.
        totals_.append(line.contains(QStringLiteral("count")) ? line.value(QStringLiteral("count")).toInt() : counts_.at(i));
    }
    measured_ = false;
    // The heard word's index counts in the words just replaced: it is found again among the
    // new ones before anything asks for it (a relayout tells the current word's rectangle).
    const int was = current_;
    current_ = heardIndex();
    listen();
    relayout();
    // Needed besides the signal in relayout, which returns early until the item is complete.
    if (current_ != was)
        emit currentChanged();
    emit linesChanged();
}

void WordLayout::setFont(const QFont& font) {
    if (font_ == font)
        return;
    font_ = font;
    measured_ = false;
    relayout();
    emit fontChanged();
}

void WordLayout::setLineGap(qreal gap) {
    if (lineGap_ == gap)
        return;
    lineGap_ = gap;
    // A new gap moves the rows but leaves word sizes alone. Forgetting the width gets relayout
    // past its same-width test, while measured_ stays true and spares the measuring.
    rowsWidth_.reset();
    relayout();
    emit lineGapChanged();
}

void WordLayout::setHeard(PlaybackFocus* heard) {
    if (heard_ == heard)
        return;
    heard_ = heard;
    listen();
    updateCurrent();
    emit heardChanged();
}

void WordLayout::setHover(const QString& id) {
    if (hover_ == id)
        return;
    hover_ = id;
    emit hoverChanged();
}

QVariantList WordLayout::rows() const {
    QVariantList out;
    for (const Row& row : rows_) {
        // With no words, arrange still gives one empty row, which has no first word to take y
        // from.
        if (row.items.isEmpty())
            continue;
        QStringList texts;
        texts.reserve(row.items.size());
        for (int i : row.items)
            texts.append(words_.at(i).text);
        out.append(QVariantMap{{QStringLiteral("text"), texts.join(QLatin1Char(' '))},
                               {QStringLiteral("y"), rects_.at(row.items.first()).y()}});
    }
    return out;
}

QString WordLayout::current() const {
    return current_ >= 0 && current_ < words_.size() ? words_.at(current_).id : QString();
}

QVariant WordLayout::hoverMs() const { return wordMs(hover_); }

QString WordLayout::wordAt(qreal x, qreal y) const {
    const int i = hit(rects_, QPointF(x, y));
    return i >= 0 && i < words_.size() ? words_.at(i).id : QString();
}

QVariant WordLayout::wordMs(const QString& id) const {
    const int i = indexOf(id);
    return i >= 0 && words_.at(i).ms ? QVariant(*words_.at(i).ms) : QVariant();
}

int WordLayout::indexOf(const QString& id) const {
    // An empty id stands for no word, as in `hover`.
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < words_.size(); ++i)
        if (words_.at(i).id == id)
            return i;
    return -1;
}

QRectF WordLayout::rectOf(int index) const {
    return index >= 0 && index < rects_.size() ? rects_.at(index) : QRectF();
}

void WordLayout::remeasure() {
    sizes_.clear();
    sizes_.reserve(words_.size());
    for (const WordTokens::Token& w : words_)
        sizes_.append(measure(w.text, font_));
    space_ = QFontMetricsF(font_).horizontalAdvance(QLatin1Char(' '));
    measured_ = true;
    // New sizes make the kept rows stale even at the same width.
    rowsWidth_.reset();
}

void WordLayout::relayout() {
    // Bindings set the lines, the font and the width one by one while the item is made:
    // the words are measured and wrapped once, when all are in.
    if (!isComponentComplete())
        return;
    // Must come before the width test, since remeasure resets the width that the test reads.
    if (!measured_)
        remeasure();
    if (rowsWidth_ && *rowsWidth_ == width())
        return;
    rowsWidth_ = width();
    // Nothing is drawn in no width (rather than a row per word).
    rows_ = width() > 0 ? arrange(sizes_, width(), space_) : QList<Row>{};
    rects_ = place(rows_, sizes_, space_, lineGap_);
    setImplicitHeight(rows_.isEmpty() ? 0 : stackedHeight(rows_, lineGap_));
    emit arranged();
    // The indexes may be unchanged, but the rectangles behind currentRect and hoverRect were just
    // rebuilt, so their readers have to fetch them again.
    emit currentChanged();
    emit hoverChanged();
}

void WordLayout::listen() {
    // Drops the old connections first, so that calling this again after new lines or a new focus
    // never leaves a word change handled twice or heard from a line no longer shown.
    for (const QMetaObject::Connection& c : std::as_const(foci_))
        disconnect(c);
    foci_.clear();
    if (!heard_)
        return;
    for (const QString& key : std::as_const(keys_))
        foci_.append(connect(heard_->line(key), &LineFocus::wordChanged, this, &WordLayout::updateCurrent));
}

int WordLayout::heardIndex() const {
    int found = -1;
    if (heard_) {
        int offset = 0;
        for (int i = 0; i < keys_.size() && found < 0; ++i) {
            // The word heard counts in the whole line; this flow shows it when it lies in
            // the piece of the line given here.
            const int at = WordTokens::current(heard_->line(keys_.at(i))->word(), totals_.at(i)) - firsts_.at(i);
            if (at >= 0 && at < counts_.at(i))
                found = offset + at;
            offset += counts_.at(i);
        }
    }
    return found;
}

void WordLayout::updateCurrent() {
    const int found = heardIndex();
    if (found == current_)
        return;
    current_ = found;
    emit currentChanged();
}

void WordLayout::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickItem::geometryChange(next, old);
    // relayout sets the implicit height, which can change the item's height and lead back here;
    // reacting to width alone stops that from going round.
    if (next.width() != old.width())
        relayout();
}

void WordLayout::componentComplete() {
    // The base call comes first: until it has run, isComponentComplete() is false and relayout
    // would do nothing.
    QQuickItem::componentComplete();
    relayout();
}

}  // namespace velmo
