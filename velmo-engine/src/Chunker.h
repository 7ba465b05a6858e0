#pragma once

#include "Doc.h"

#include <string>
#include <vector>

namespace velmo::engine {

// One passage of a document, with its line range (1-based, inclusive).
struct Piece {
    int lineStart = 1;
    int lineEnd = 1;
    std::string title;
    std::string text;
};

// Cuts a document into passages: Markdown at its headings, code into windows of about
// 40 lines that end at blank lines where possible, prose by paragraphs. Long sections
// are split again; passages hold at most about 4 KB.
std::vector<Piece> chunkDoc(const Doc& doc);

// The name a code line declares ("def load", "class Index"...), or empty.
std::string declaredSymbol(const std::string& line);

} // namespace velmo::engine
