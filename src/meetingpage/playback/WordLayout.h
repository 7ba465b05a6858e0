#pragma once
// Transcript lines laid out like running text, drawn as one plain text per row rather than
// one item per word. The words of all lines are cut at spaces (WordTokens), measured once
// per set of lines and font, and wrapped: left to right with a space's width between them,
// a new row when the next one would pass the width (an exact fit stays), rows top-aligned
// and `lineGap` apart; a word wider than the width gets a row of its own and overflows it.
// The rows of the last width are kept, so passes at the same width reuse them.
//
// Each row is the text of its words joined by single spaces, which sets them exactly where
// the layout puts them (a word's width is its advance, as one text of its own measures it).
// The view draws the rows, one tint under the word being heard and one under the hovered
// word, from the rectangles given here; the hit test names the word under a point.
//
// The heard word follows the page's focus: the layout listens to the LineFocus of each of
// its own lines only, so a tick of the player touches the flows losing and gaining the word.
#include <QFont>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <limits>
#include <optional>

#include "meetingpage/playback/WordTokens.h"
#include "meetingpage/transcript/PlaybackFocus.h"

namespace velmo {

class WordLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // [{key, text, times}] from the page (WordTokens::value).
    Q_PROPERTY(QVariantList lines READ lines WRITE setLines NOTIFY linesChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(qreal lineGap READ lineGap WRITE setLineGap NOTIFY lineGapChanged)
    // The page's focus of the heard word; none while nothing plays here.
    Q_PROPERTY(velmo::PlaybackFocus* heard READ heard WRITE setHeard NOTIFY heardChanged)
    // The id of the word under the pointer, "" when none (view state).
    Q_PROPERTY(QString hover READ hover WRITE setHover NOTIFY hoverChanged)
    // The width of one space in `font`: the gap between words on a row.
    Q_PROPERTY(qreal space READ space NOTIFY arranged)
    // The rows to draw, each {text, y}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY arranged)
    // The heard word's id ("" when none) and rectangle (empty when none).
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(QRectF currentRect READ currentRect NOTIFY currentChanged)
    // The hovered word's rectangle (empty when none) and start (undefined when it has none).
    Q_PROPERTY(QRectF hoverRect READ hoverRect NOTIFY hoverChanged)
    Q_PROPERTY(QVariant hoverMs READ hoverMs NOTIFY hoverChanged)
public:
    struct Row {
        QList<int> items;
        qreal width = 0;
        qreal height = 0;
        bool operator==(const Row&) const = default;
    };

    explicit WordLayout(QQuickItem* parent = nullptr);

    const QVariantList& lines() const { return lines_; }
    void setLines(const QVariantList& lines);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    qreal lineGap() const { return lineGap_; }
    void setLineGap(qreal gap);
    PlaybackFocus* heard() const { return heard_; }
    void setHeard(PlaybackFocus* heard);
    QString hover() const { return hover_; }
    void setHover(const QString& id);

    qreal space() const { return space_; }
    QVariantList rows() const;
    QString current() const;
    QRectF currentRect() const { return rectOf(current_); }
    QRectF hoverRect() const { return rectOf(indexOf(hover_)); }
    QVariant hoverMs() const;

    // The id of the word whose rectangle holds the point, "" when none.
    Q_INVOKABLE QString wordAt(qreal x, qreal y) const;
    // The rectangle of the word `id` (empty when this flow does not show it) and its start.
    Q_INVOKABLE QRectF wordRect(const QString& id) const { return rectOf(indexOf(id)); }
    Q_INVOKABLE QVariant wordMs(const QString& id) const;

    static QList<Row> arrange(const QList<QSizeF>& sizes, qreal width, qreal space);
    // The size for a proposed width (none: as wide as the widest row).
    static QSizeF fit(const QList<QSizeF>& sizes, std::optional<qreal> width, qreal space, qreal lineGap);
    // Each word's rectangle in the rows: rows top-aligned and `lineGap` apart, words
    // left-aligned and `space` apart, each at its measured size.
    static QList<QRectF> place(const QList<Row>& rows, const QList<QSizeF>& sizes, qreal space, qreal lineGap);
    // The index of the rectangle holding `point`, -1 when none does.
    static int hit(const QList<QRectF>& rects, QPointF point);
    // The words of the lines, in order; `keys` and `counts` get each line's key and number
    // of words.
    static QList<WordTokens::Token> words(const QVariantList& lines, QStringList* keys, QList<int>* counts);
    // The size one plain text of `text` takes in `font`: its advance, and its lines' height.
    static QSizeF measure(const QString& text, const QFont& font);

signals:
    void linesChanged();
    void fontChanged();
    void lineGapChanged();
    void heardChanged();
    void hoverChanged();
    void currentChanged();
    void arranged();

protected:
    void geometryChange(const QRectF& next, const QRectF& old) override;
    void componentComplete() override;

private:
    int indexOf(const QString& id) const;
    QRectF rectOf(int index) const;
    void remeasure();
    void relayout();
    void listen();
    // The index among `words_` of the word being heard, -1 when this flow does not show it.
    int heardIndex() const;
    void updateCurrent();

    QVariantList lines_;
    QFont font_;
    qreal lineGap_ = 0;
    QPointer<PlaybackFocus> heard_;
    QString hover_;

    QList<WordTokens::Token> words_;
    QStringList keys_;
    QList<int> counts_;
    // For each line, where its piece starts among its tokens and how many it has in all (a
    // flow may show a piece of a line, the rest in the next row).
    QList<int> firsts_;
    QList<int> totals_;
    QList<QSizeF> sizes_;
    qreal space_ = 0;
    bool measured_ = false;
    std::optional<qreal> rowsWidth_;
    QList<Row> rows_;
    QList<QRectF> rects_;
    int current_ = -1;
    QList<QMetaObject::Connection> foci_;
};

}  // namespace velmo
