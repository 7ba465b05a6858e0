#pragma once
// The selection of a transcript's text, which runs across the rows a long turn (or line) is
// shown in: one paragraph its user selects and copies as one. It is held as two points of
// one turn, each a row of the turn (its `part`) and a place in that row's text, and each
// row's text item shows its own slice of it. A press in a row's text anchors it, a drag
// moves its end into whichever row of the same turn the pointer is over (beyond the
// turn's shown rows, to the nearest one's start or end), and a copy puts the turn's text
// between the two points on the clipboard, read from the page's rows (so rows scrolled
// out of view count too): the rows' texts, one after the other, are the turn's text.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <compare>
#include <utility>

class QAbstractItemModel;
class QQuickItem;

namespace velmo {

class TurnSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page's rows, each with its values ("turnKey" or "key", "part", "text").
    Q_PROPERTY(QAbstractItemModel* rows READ rows WRITE setRows NOTIFY rowsChanged)
    // The page's rows are all in place, not part-way through being put in place a step at
    // a time: only then is a selection placed again on rows cut elsewhere.
    Q_PROPERTY(bool settled READ settled WRITE setSettled NOTIFY settledChanged)
    // Something is selected.
    Q_PROPERTY(bool active READ active NOTIFY changed)
public:
    // A place in a turn's text: in its row `part`, before the character `offset`.
    struct Point {
        int part = 0;
        int offset = 0;
        auto operator<=>(const Point&) const = default;
    };
    // Where a row's text item stands on the screen, top to bottom.
    struct Band {
        qreal top = 0;
        qreal bottom = 0;
    };
    // Where the pointer at height `y` falls among the shown rows `bands` of a turn (in
    // order): the row it is over, or below a gap the row under the gap; above them all,
    // the first row's start (`before`); below them all, the last row's end (`after`).
    struct Hit {
        int band = -1;
        bool before = false;
        bool after = false;
        bool operator==(const Hit&) const = default;
    };

    using QObject::QObject;

    // The turn a row belongs to: its turn's key, or for a plain row its line's.
    static QString groupOf(const QVariantMap& values);
    // The slice [first, second) of a row `part`, of `length` characters, that the selection
    // from `a` to `b` (in either order) covers; empty (0, 0) for a row outside it.
    static std::pair<int, int> slice(Point a, Point b, int part, int length);
    static Hit hit(const QList<Band>& bands, qreal y);
    // The text from `a` to `b` (in either order), given the texts of the rows from the
    // lower point's part to the higher's.
    static QString text(const QStringList& texts, Point a, Point b);
    // The word around `at` in `text` (a place between two words: the one after it).
    static std::pair<int, int> wordAround(const QString& text, int at);
    // A point of rows whose texts are `lengths` long as a place in the turn's text (counted
    // from its start), and back: a place where a row ends is the next row's start, the end
    // of the turn the last row's end.
    static qsizetype placeOf(const QList<int>& lengths, Point point);
    static Point pointAt(const QList<int>& lengths, qsizetype place);

    QAbstractItemModel* rows() const { return rows_; }
    void setRows(QAbstractItemModel* rows);
    bool active() const { return !group_.isEmpty() && anchor_ != cursor_; }
    bool settled() const { return settled_; }
    void setSettled(bool settled);

    // A row's text item is shown (or shows other values): `values` are its row's, `index`
    // its place among the page's rows. It shows its slice from now on.
    Q_INVOKABLE void attach(QQuickItem* text, const QVariantMap& values, int index);
    Q_INVOKABLE void detach(QQuickItem* text);
    // The pointer pressed in `text` at `scene` (window coordinates): the selection starts there.
    Q_INVOKABLE void press(QQuickItem* text, QPointF scene);
    // The pointer, still pressed (or pressed with Shift), is at `scene`.
    Q_INVOKABLE void drag(QPointF scene);
    // A double press: the word there.
    Q_INVOKABLE void selectWord(QQuickItem* text, QPointF scene);
    // The whole turn that `text` is a row of.
    Q_INVOKABLE void selectAll(QQuickItem* text);
    Q_INVOKABLE void clear();
    // The selected text, as the turn has it.
    Q_INVOKABLE QString selectedText() const;
    // Puts the selected text on the clipboard (nothing when nothing is selected).
    Q_INVOKABLE void copy() const;

signals:
    void rowsChanged();
    void settledChanged();
    void changed();

private:
    struct Shown {
        QPointer<QQuickItem> item;
        QString group;
        int part = 0;
        int index = -1;
    };
    int offsetAt(QQuickItem* text, QPointF scene) const;
    // The page's row of the turn's `part`, near `hint`; -1 when gone.
    int rowOf(const QString& group, int part, int hint) const;
    void show(QQuickItem* text, const Shown& shown) const;
    void showAll();
    // The selected turn's rows as the page now has them: where the first is and how long
    // each one's text is (none when the turn is gone).
    void readRows();
    // The page's rows changed: a turn's rows may be cut elsewhere now (at another width),
    // so once the change is all in the selection is put back on the same text.
    void rowsMoved();
    void placeAgain();

    QPointer<QAbstractItemModel> rows_;
    QHash<QQuickItem*, Shown> shown_;
    QString group_;
    Point anchor_;
    Point cursor_;
    int anchorIndex_ = -1;  // where the anchor's row was among the page's rows
    // The selected turn's rows' lengths, as last read, and where its first row was.
    QList<int> lengths_;
    int firstIndex_ = -1;
    bool placing_ = false;
    bool settled_ = true;
    // The rows changed while not settled: the selection is placed again once they are.
    bool unplaced_ = false;
};

}  // namespace velmo
