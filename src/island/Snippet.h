#pragma once
// The first lines of a search hit's text as its preview shows them. Code keeps its lines
// as they are (blank lines inside too) and is never read as Markdown; other text loses its
// headings (unless it has nothing else), its table rules and its blank lines, table rows
// become their cells joined by " · ", and inline Markdown is read.
#include <QString>

#include "engine/replies/Card.h"
#include "island/StyledText.h"

namespace velmo {

struct Snippet {
    // At most `lines` lines of the card's snippet, joined by line breaks.
    static QString lines(const Card& card, int lines);
    static StyledText text(const Card& card, int lines);
    // How many lines the preview shows: 8 large or 5 for code, 3 for anything else.
    static int lineCount(const QString& kind, bool large);
};

}  // namespace velmo
