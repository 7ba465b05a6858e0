#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::engine::text {

// UTF-8 <-> code points; invalid bytes become U+FFFD.
std::u32string decode(std::string_view utf8);
std::string encode(std::u32string_view cps);
std::string encode(char32_t cp);
// The text with every invalid UTF-8 sequence replaced, safe to put into JSON.
std::string sanitize(std::string_view utf8);

// A text as the index and the queries see it: NFKC normalised UTF-8, so that full-width
// Latin letters and digits ("ＡＰＩ", "２０２４") are the ASCII ones and decomposed Hangul
// is composed.
std::string folded(std::string_view utf8);

bool isHangul(char32_t c);
// Scripts written without spaces between words, or whose words carry particles
// (Hangul, Han, kana): searched by character pairs.
bool isPairScript(char32_t c);
bool isWordChar(char32_t c);

std::string lowerAscii(std::string_view s);
std::string trim(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
// Cuts to at most maxBytes without splitting a character; adds "…" when cut.
std::string clip(std::string_view s, size_t maxBytes);
size_t countChars(std::string_view utf8);

// Terms stored in the search index for a piece of text: lower-cased words of letter and
// digit scripts (with the parts of camelCase and letter/digit mixes), and every pair of
// neighbouring characters of Hangul and Han runs (a lone character stands for itself).
std::vector<std::string> indexTerms(std::string_view text);
// The same terms in the same order, each handed to the callback without building a list
// (the view is valid during the call only).
void forEachTerm(std::string_view text, const std::function<void(std::string_view)>& each);

// Terms for neighbouring words on one line, one of them Korean or Chinese (runs of
// letters, digits, Hangul or Han, lower-cased, with nothing but blanks between them): "·"
// and seven hex digits of a hash of the two, so that their number stays bounded however
// many pairs a corpus holds. A sentence made of common syllables is found through them
// without reading the long lists of its character pairs. Words of more than 24
// characters make none.
void forEachWordPair(std::string_view text, const std::function<void(std::string_view)>& each);

// Hash for maps keyed by term that are looked up with a string_view.
struct TermHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Terms searched for a question: like indexTerms, but question words, request forms and
// particles are dropped first so they do not dilute the match, and duplicates removed.
std::vector<std::string> queryTerms(std::string_view text);

// Splits into sentences at . ! ? and line breaks (keeping the mark).
std::vector<std::string> sentences(std::string_view text);
std::vector<std::string> lines(std::string_view text);

// Korean word with a trailing particle or verb ending removed, when at least two
// syllables remain; otherwise the word unchanged.
std::u32string stripEnding(const std::u32string& word);

// The time now in UTC, written by strftime's `format` (at most 63 bytes).
std::string utcNow(const char* format);

} // namespace velmo::engine::text
