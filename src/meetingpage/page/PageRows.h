#pragma once
// The rows of a meeting's page, top to bottom, for the one list view that holds the whole
// column: each row a kind ("header", "liveNote", "notes", "answersHeading", "answer",
// "keptHeading", "kept", "missingHeading", "missing"), a key unique on the page and the
// values its delegate shows. A new set of rows keeps the rows whose keys stay in place
// (changing their values) and inserts or removes only the middle that differs, so views
// of unchanged rows, and the list's position, survive a change of the record. A long set of
// rows is put in place in steps (`aim`, then `step` until it answers true), so that the list
// takes them a part at a time with the event loop turning in between.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class PageRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the meeting page")
public:
    struct Row {
        QString kind;
        QString key;
        QVariantMap values;
        // Rows copied from one another compare without a walk of their values.
        bool operator==(const Row& o) const {
            return kind == o.kind && key == o.key && (values.isSharedWith(o.values) || values == o.values);
        }
    };
    enum Role { KindRole = Qt::UserRole + 1, KeyRole, ValuesRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return rows_; }
    // The rows at once (any aim is given up).
    void setRows(const QList<Row>& rows);
    // One row put at `at`, the others kept as they are (any aim is given up).
    void insertRow(int at, Row row);
    // The rows to move to by `step`: the same rows kept, removed and inserted as `setRows`
    // would keep, remove and insert. Until the last step the list holds the old rows' kept
    // parts, all of the old middle's removal, part of the new middle and part of the kept
    // rows' new values, never a row of another key in a kept row's place.
    void aim(QList<Row> rows);
    // Moves towards the aim by about `count` rows of work at most; true once the rows are the
    // aim's (at once without an aim). The first steps only find the rows kept at both ends,
    // comparing the keys of `count` × `keysPerRow` rows at most each, the list untouched.
    bool step(int count);
    // How many rows' keys a step compares for one row of other work: a key compared is a
    // string read from memory, a row put in place a list's and a view's bookkeeping.
    static constexpr int keysPerRow = 40;
    // Rows let go of in one piece above this many (a long page's old middle, removed at
    // once) are freed on a thread of their own: a hundred thousand rows take as long to free
    // as to make.
    static constexpr qsizetype freedInPlace = 2000;
    bool aiming() const { return aim_.has_value(); }
    // Leaves the rows as the steps so far left them; answers the aim's rows not put in
    // place (for the caller to let go of where it costs no step).
    QList<Row> stopAiming();
    // Empties the list (any aim given up) and answers what it held, the aim's rows after
    // the list's.
    QList<Row> takeAll();
    // Empties the list, the views not told, and answers what it held: only for the page that
    // owns the list as it goes (its views let go of the list with it, and a reset told now
    // would have them lay out the empty list first), so that its rows are freed elsewhere.
    // An aim's rows are taken before (`stopAiming`).
    QList<Row> release();
    // The position of the row with `key`, -1 when none.
    Q_INVOKABLE int indexOf(const QString& key) const;

private:
    // The rows kept at each end of the list (same key and kind), found so far.
    struct Ends {
        int head = 0;
        int tail = 0;
        bool headFound = false;
        bool tailFound = false;
    };
    struct Aim {
        QList<Row> rows;
        Ends ends;
        bool placed = false;  // the old middle is removed
        int inserted = 0;
        int compared = 0;  // of the kept rows, head then tail
    };
    // Goes on finding the rows at each end of the list that `rows` keeps, comparing at most
    // `budget` rows' keys; true once both ends are found.
    bool findKept(const QList<Row>& rows, Ends& ends, qsizetype budget) const;
    // Removes `count` rows at `at`, told to the views, freeing them where it costs no step.
    void removeRows(int at, int count);
    QList<Row> rows_;
    std::optional<Aim> aim_;
};

}  // namespace velmo
