#pragma once
// The page's focus of the word being played. Its map of line foci and its current word are
// deliberately no properties: only the LineFocus objects notify, so a move re-renders the
// line losing the word and the line gaining it, and no other.
#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "meetingpage/transcript/CurrentWord.h"

namespace velmo {

class LineFocus;

class PlaybackFocus : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit PlaybackFocus(QObject* parent = nullptr) : QObject(parent) {}

    // The line's focus, made on first request and kept for the life of this object.
    Q_INVOKABLE velmo::LineFocus* line(const QString& key);
    // Moves the focus to `word`, or clears it with none; touches at most two lines.
    void set(const std::optional<CurrentWord>& word);
    const std::optional<CurrentWord>& current() const { return current_; }
    // How many lines were ever asked for.
    qsizetype lineCount() const { return lines_.size(); }

private:
    QHash<QString, LineFocus*> lines_;
    std::optional<CurrentWord> current_;
};

}  // namespace velmo
