#pragma once
// Our own reader of inline Markdown: **bold**, *italic* and _italic_, `code`, ~~struck~~,
// [text](address) and backslash escapes. White space and line breaks stay as typed (no
// block syntax is read, no lines are folded); a mark without its partner stays as typed.
// A link keeps only its text and an image only its description: text from indexed
// outside content never carries a live address or loads anything.
#include <QString>

#include "island/StyledText.h"

namespace velmo {

struct InlineMarkdown {
    static StyledText read(const QString& text);
};

}  // namespace velmo
