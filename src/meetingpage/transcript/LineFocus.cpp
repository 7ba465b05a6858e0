/*
 * Stores the new index before signalling, so listeners read it at once.
 */
#include "meetingpage/transcript/LineFocus.h"

namespace velmo {

void LineFocus::setWord(std::optional<int> word) {
    if (word_ == word)
        return;
    word_ = word;
    emit wordChanged();
}

}  // namespace velmo
