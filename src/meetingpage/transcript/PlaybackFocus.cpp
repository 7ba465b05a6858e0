#include "meetingpage/transcript/PlaybackFocus.h"

#include <QQmlEngine>

#include "meetingpage/transcript/LineFocus.h"

namespace velmo {

LineFocus* PlaybackFocus::line(const QString& key) {
    auto it = lines_.constFind(key);
    if (it != lines_.constEnd())
        return *it;
    auto* focus = new LineFocus(this);
    // QML reads it but never owns it: it lives as long as this focus.
    QQmlEngine::setObjectOwnership(focus, QQmlEngine::CppOwnership);
    lines_.insert(key, focus);
    return focus;
}

void PlaybackFocus::set(const std::optional<CurrentWord>& word) {
    if (!word && !current_)
        return;
    if (word && current_ && *word == *current_)
        return;
    if (current_ && (!word || word->line != current_->line))
        line(current_->line)->setWord(std::nullopt);
    current_ = word;
    if (word)
        line(word->line)->setWord(word->word);
}

}  // namespace velmo
