#pragma once
// The played word as one transcript line sees it: none while the line is not current,
// else the index of its word (-1 for a line current by its audio offset alone). One object
// per line, so that a move re-renders only the lines it concerns.
#include <QObject>
#include <QVariant>
#include <optional>

namespace velmo {

class LineFocus : public QObject {
    Q_OBJECT
    // Undefined while the line is not current, so QML tells none, -1 and 0 apart.
    Q_PROPERTY(QVariant word READ wordValue NOTIFY wordChanged)
public:
    explicit LineFocus(QObject* parent = nullptr) : QObject(parent) {}

    std::optional<int> word() const { return word_; }
    QVariant wordValue() const { return word_ ? QVariant(*word_) : QVariant(); }
    // Notifies only on a change.
    void setWord(std::optional<int> word);

signals:
    void wordChanged();

private:
    std::optional<int> word_;
};

}  // namespace velmo
