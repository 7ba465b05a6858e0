/*
 * Turns UTF-8 text into search terms, and holds the decoding, folding and splitting helpers this
 * needs. Text is folded by NFKC and cut into runs of one kind: letters and digits give a
 * lower-case word and its parts, while Hangul, kana and Han give overlapping character pairs.
 * Indexing and querying use the same two term makers, so their terms agree; a query also loses
 * stop words, Korean endings and duplicates. Sentence and line splitting work on the text
 * unfolded. The word lists are built once, on first use, and only read afterwards.
 */
#include "Text.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <limits>
#include <set>
#include <unordered_set>

namespace velmo::engine::text {

namespace {

// The code point at s[i], moving i past it; an invalid sequence is U+FFFD and one byte.
char32_t next(std::string_view s, size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = 0;
    char32_t cp = 0;
    // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
    // to 0, below 0x80, and is rejected.
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text costs one byte only, like the other errors here:
    // the bytes after it are looked at afresh, and each call still moves forward, so the callers'
    // loops end.
    if (i + size_t(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Surrogates belong to UTF-16 and are not valid in UTF-8, nor is a value above U+10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += size_t(len);
    return cp;
}

// Writes the shortest UTF-8 form without checking cp, which has to be a valid code point. U+AC00
// becomes EA B0 80.
void append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

} // namespace

// Each step consumes at least one byte, so the result has no more code points than s has bytes and
// the reserved space is enough.
std::u32string decode(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size())
        out.push_back(next(s, i));
    return out;
}

std::string encode(char32_t cp)
{
    std::string out;
    append(out, cp);
    return out;
}

std::string encode(std::u32string_view cps)
{
    std::string out;
    out.reserve(cps.size() * 2);
    for (char32_t c : cps)
        append(out, c);
    return out;
}

// Valid text comes back byte for byte; otherwise each byte that starts no valid sequence is
// replaced by U+FFFD.
std::string sanitize(std::string_view s)
{
    // Most text is valid: one pass to tell, and a copy as it is.
    size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t at = i;
        // A genuine U+FFFD in the text also decodes to this value but moves i by three bytes,
        // whereas an error moves it by one. Without the distinction, valid text holding that
        // character would be rebuilt for nothing.
        if (next(s, i) == 0xFFFD && !(i - at == 3 && s.substr(at, 3) == "\xEF\xBF\xBD"))
            return encode(decode(s));
    }
    return std::string(s);
}

bool isHangul(char32_t c)
{
    return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}

// The scripts cut into character pairs instead of words: Hangul, Han with its Extension A and
// compatibility forms, and kana.
bool isPairScript(char32_t c)
{
    return isHangul(c) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool isWordChar(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Accented Latin letters; the gaps at 0xD7 and 0xF7 are the multiplication and division signs.
    if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7)
        return true;
    // Greek and Cyrillic. Characters not accepted here or by isPairScript, the underscore among
    // them, separate words: "foo_bar" is two.
    if (c >= 0x370 && c <= 0x52F)
        return true;
    return false;
}

// Bytes above 0x7F stay as they are, so UTF-8 sequences survive and the length does not change.
std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::string trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\n' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\n' || s[b - 1] == '\r'))
        --b;
    return std::string(s.substr(a, b - a));
}

bool startsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p)
{
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// The limit applies to the kept text; the ellipsis adds three bytes beyond it.
std::string clip(std::string_view s, size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return std::string(s);
    size_t cut = maxBytes;
    // s[cut] is the first byte dropped. While it is a continuation byte the cut lies inside a
    // character and moves back: 61 C3 A9 clipped to 2 bytes keeps only 61.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return trim(s.substr(0, cut)) + "…";
}

// Counts the bytes that start a character, which for valid UTF-8 is the number of code points.
size_t countChars(std::string_view s)
{
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

namespace {

// Covers ASCII, Latin-1, basic Greek and the main Cyrillic block, where the small letter lies 0x20
// higher. Other letters, such as those from U+0100 to U+024F, keep their case.
char32_t lowerCp(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 'a';
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c >= 0x391 && c <= 0x3A9)
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    return c;
}

// Narrower than lowerCp: Greek and Cyrillic capitals do not count, so words in those scripts get
// no camelCase cuts.
bool isUpper(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

using TermFn = std::function<void(std::string_view)>;

// A run of letters and digits: the whole word in lower case, and its camelCase and
// letter/digit parts when there are several.
void wordTerms(const std::u32string& word, std::string& buf, const TermFn& each)
{
    // A run of more than 48 characters, such as a long encoded string, gives no terms at all.
    if (word.empty() || word.size() > 48)
        return;
    buf.clear();
    for (char32_t c : word)
        append(buf, lowerCp(c));
    // The view points into buf, which the next term overwrites, so a callback that keeps a term
    // has to copy it, as collect does.
    each(buf);
    size_t start = 0;
    auto part = [&](size_t a, size_t b) {
        // One-character parts are dropped: "v2" gives only the whole word.
        if (b - a < 2)
            return;
        buf.clear();
        for (size_t k = a; k < b; ++k)
            append(buf, lowerCp(word[k]));
        each(buf);
    };
    // A word of one part gives no part terms.
    std::vector<size_t> cuts;
    // "parseHTTPServer2" is cut at 5, 9 and 15. It gives "parsehttpserver2", then "parse", "http"
    // and "server"; the final "2" is too short.
    for (size_t i = 1; i < word.size(); ++i) {
        const char32_t c = word[i], p = word[i - 1];
        if ((isUpper(c) && !isUpper(p) && !isDigit(p)) // fooBar
            || (isUpper(c) && isUpper(p) && i + 1 < word.size() && !isUpper(word[i + 1]) &&
                !isDigit(word[i + 1])) // HTTPServer -> HTTP Server
            || isDigit(c) != isDigit(p)) // v2 -> v 2
            cuts.push_back(i);
    }
    if (cuts.empty())
        return;
    for (size_t cut : cuts) {
        part(start, cut);
        start = cut;
    }
    part(start, word.size());
}

// Pairs overlap, so a longer run can be found from any two neighbouring characters: "검색엔진" gives
// "검색", "색엔" and "엔진". A run of one character has no pair and is given as it is.
void pairTerms(const std::u32string& run, std::string& buf, const TermFn& each)
{
    if (run.size() == 1) {
        buf.clear();
        append(buf, run[0]);
        each(buf);
        return;
    }
    for (size_t i = 0; i + 1 < run.size(); ++i) {
        buf.clear();
        append(buf, run[i]);
        append(buf, run[i + 1]);
        each(buf);
    }
}

void collect(std::vector<std::string>& out, const std::u32string& run, bool word)
{
    std::string buf;
    const TermFn add = [&](std::string_view t) { out.emplace_back(t); };
    if (word)
        wordTerms(run, buf, add);
    else
        pairTerms(run, buf, add);
}

// Compared with words already in lower case, so entries must be lower case. The single "s" and "t"
// are what the apostrophe leaves of "what's" and "don't".
const std::unordered_set<std::string>& englishStop()
{
    static const std::unordered_set<std::string> s = {
        "a", "an", "the", "is", "are", "was", "were", "be", "been", "being", "do", "does", "did", "what",
        "where", "when", "why", "who", "whom", "whose", "which", "how", "can", "could", "would", "should",
        "will", "shall", "may", "might", "must", "i", "you", "we", "they", "he", "she", "it", "me", "us",
        "them", "my", "your", "our", "their", "its", "this", "that", "these", "those", "of", "in", "on",
        "at", "to", "for", "from", "by", "with", "about", "and", "or", "but", "not", "if", "then", "there",
        "here", "any", "some", "please", "tell", "know", "let", "lets", "s", "t", "so", "as", "into",
        "just", "also", "have", "has", "had", "am", "anyone", "someone", "again", "ok", "okay"};
    return s;
}

// Held as code points because queryTerms compares decoded runs. Entries are whole runs, or what
// remains of a run once its ending is removed.
const std::unordered_set<std::u32string>& koreanStop()
{
    static const std::unordered_set<std::u32string> s = [] {
        const char* words[] = {
            "어디", "어디에", "어디서", "어디에서", "어디에요", "어디예요", "어디야", "어떻게", "어떤", "어떻",
            "무엇", "무엇이", "무엇을", "무엇인가요", "뭐", "뭐야", "뭐예요", "뭔가요", "뭐지", "뭐죠", "뭔지",
            "무슨", "언제", "언제야", "왜", "누가", "누구", "누구야", "몇", "얼마", "얼마나", "어느", "있어요",
            "있나요", "있어", "있는", "있죠", "있는지", "있을까요", "없어요", "없나요", "해요", "하나요", "했나요",
            "하죠", "해", "돼요", "되나요", "됐나요", "되죠", "되는지", "인가요", "이에요", "예요", "에요", "입니다",
            "있습니까", "합니까", "인지", "건가요", "건지", "했는지", "하는지", "알려줘", "알려줘요", "알려주세요",
            "알려", "알려줄래", "찾아줘", "찾아줘요", "찾아주세요", "보여줘", "보여줘요", "보여주세요", "설명해줘",
            "설명해주세요", "말해줘", "말해주세요", "확인해줘", "확인해주세요", "좀", "그", "이", "저", "그거", "이거",
            "저거", "거기", "여기", "혹시", "지금", "그럼", "그러면", "그리고", "근데", "그런데", "네", "아", "음",
            "어", "제가", "우리", "저희", "너", "나", "내가", "요", "것", "거", "수", "하면", "하려면", "있을까",
            "할까요", "될까요", "맞나요", "맞아요", "건데", "건데요", "거예요", "거죠", "걸까요", "같아요", "궁금해요",
            "궁금한데", "궁금합니다"};
        std::unordered_set<std::u32string> out;
        for (const char* w : words)
            out.insert(decode(w));
        return out;
    }();
    return s;
}

const std::vector<std::u32string>& koreanEndings()
{
    static const std::vector<std::u32string> e = [] {
        const char* endings[] = {
            "에서는", "으로는", "이라고", "이라는", "이에요", "입니다", "인가요", "인데요", "했나요", "하나요",
            "하려면", "했는지", "하는지", "되는지", "되나요", "됐나요", "했어요", "했는데", "하는데", "에서", "에게",
            "한테", "으로", "까지", "부터", "처럼", "보다", "이랑", "라고", "라는", "에는", "에도", "이나", "이고",
            "해야", "해서", "하고", "하는", "했던", "되는", "되어", "돼서", "은", "는", "이", "가", "을", "를", "에",
            "로", "와", "과", "도", "만", "의", "랑", "요", "돼", "해", "된", "한", "할"};
        std::vector<std::u32string> out;
        for (const char* s : endings)
            out.push_back(decode(s));
        // Longest first, because stripEnding takes the first match: "에서는" has to be tried before
        // "는", or "서버에서는" would keep "에서".
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
        return out;
    }();
    return e;
}

// None marks a separator. The other two choose between wordTerms and pairTerms.
enum class RunKind { None, Word, Pair };

RunKind kindOf(char32_t c)
{
    if (isPairScript(c))
        return RunKind::Pair;
    if (isWordChar(c))
        return RunKind::Word;
    return RunKind::None;
}

} // namespace

// Removes one ending at most, and only when two or more characters remain: "서버에서는" becomes "서버",
// but "나는" stays whole.
std::u32string stripEnding(const std::u32string& word)
{
    for (const auto& e : koreanEndings()) {
        if (word.size() >= e.size() + 2 && word.compare(word.size() - e.size(), e.size(), e) == 0)
            return word.substr(0, word.size() - e.size());
    }
    return word;
}

// Text folded by NFKC, so that full-width Latin letters and other compatibility forms
// index and match as their plain letters. ASCII passes through unchanged.
std::string folded(std::string_view utf8)
{
    // Invalid bytes are replaced first, since ICU's conversion below reports an error on them.
    const std::string clean = sanitize(utf8);
    if (std::all_of(clean.begin(), clean.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return clean;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    // ICU takes lengths as int32_t. A text above a quarter of that range is returned cleaned but
    // not folded, as it is after an ICU failure.
    if (U_FAILURE(status) || clean.size() > size_t(std::numeric_limits<int32_t>::max() / 4))
        return clean;
    // UTF-16 needs no more units than UTF-8 has bytes (four bytes become two units), so the
    // input's byte count is room enough.
    std::u16string in(clean.size(), u'\0');
    int32_t inLength = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(in.data()), int32_t(in.size()), &inLength, clean.data(),
                  int32_t(clean.size()), &status);
    if (U_FAILURE(status))
        return clean;
    // NFKC can grow a text (a ligature becomes its letters); ask again with the size needed.
    std::u16string out(size_t(inLength) + 16, u'\0');
    int32_t outLength = unorm2_normalize(nfkc, reinterpret_cast<const UChar*>(in.data()), inLength,
                                         reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU functions return at once when status already holds a failure, so it is reset before
        // the second try. The overflowing call has returned the full length needed.
        status = U_ZERO_ERROR;
        out.assign(size_t(outLength), u'\0');
        outLength = unorm2_normalize(nfkc, reinterpret_cast<const UChar*>(in.data()), inLength,
                                     reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    }
    if (U_FAILURE(status))
        return clean;
    // A UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    std::string utf8Out(size_t(outLength) * 3, '\0');
    int32_t bytes = 0;
    u_strToUTF8(utf8Out.data(), int32_t(utf8Out.size()), &bytes, reinterpret_cast<const UChar*>(out.data()), outLength,
                &status);
    if (U_FAILURE(status))
        return clean;
    utf8Out.resize(size_t(bytes));
    return utf8Out;
}

// Terms come in text order with repeats, and each view is valid only during its callback.
void forEachTerm(std::string_view text, const std::function<void(std::string_view)>& each)
{
    const std::string foldedText = folded(text);
    const std::string_view s = foldedText;
    std::u32string run;
    std::string buf;
    RunKind kind = RunKind::None;
    auto flush = [&] {
        if (kind == RunKind::Word)
            wordTerms(run, buf, each);
        else if (kind == RunKind::Pair)
            pairTerms(run, buf, each);
        run.clear();
        kind = RunKind::None;
    };
    size_t i = 0;
    while (i < s.size()) {
        const char32_t c = next(s, i);
        const RunKind k = kindOf(c);
        // A change of script ends the run as a separator does: "API를" gives "api" and, on its own,
        // "를".
        if (k != kind)
            flush();
        if (k != RunKind::None) {
            kind = k;
            run.push_back(c);
        }
    }
    flush();
}

// Gives one hashed term for two neighbouring words, in order, when at least one of them holds a
// pair script. Unlike in forEachTerm, a word here runs on across scripts: "API를 호출" is the single
// pair of "api를" and "호출".
void forEachWordPair(std::string_view text, const std::function<void(std::string_view)>& each)
{
    const std::string foldedText = folded(text);
    const std::string_view s = foldedText;
    constexpr size_t kLongest = 24;
    std::string prev, cur, pair;
    size_t curLength = 0;
    bool prevOpen = false; // prev ended, and only blanks followed it
    bool prevPaired = false, curPaired = false; // the word holds Hangul or Han
    auto endWord = [&] {
        if (cur.empty())
            return;
        // Words of more than 24 characters take no part; for the earlier word, prevOpen already
        // includes that test.
        if (prevOpen && curLength <= kLongest && (prevPaired || curPaired)) {
            // 32-bit FNV-1a over the two words with a space between; unsigned overflow is part of
            // the hash. Different pairs can, rarely, share a value.
            unsigned h = 2166136261u;
            auto mix = [&h](std::string_view part) {
                for (char c : part) {
                    h ^= static_cast<unsigned char>(c);
                    h *= 16777619u;
                }
            };
            mix(prev);
            mix(" ");
            mix(cur);
            static const char* hex = "0123456789abcdef";
            // The middle dot is not a word character, so such a term cannot equal one from
            // forEachTerm. Eight hex digits follow, highest first.
            pair = "\u00B7";
            for (int shift = 24; shift >= 0; shift -= 4)
                pair.push_back(hex[(h >> shift) & 0xF]);
            each(pair);
        }
        // Done even when no pair was given, so that every word becomes the earlier one of the next
        // pair.
        prevOpen = curLength <= kLongest;
        prevPaired = curPaired;
        prev.swap(cur);
        cur.clear();
        curLength = 0;
        curPaired = false;
    };
    size_t i = 0;
    while (i < s.size()) {
        const char32_t c = next(s, i);
        const RunKind kind = kindOf(c);
        if (kind != RunKind::None) {
            append(cur, lowerCp(c));
            ++curLength;
            curPaired = curPaired || kind == RunKind::Pair;
            continue;
        }
        // Must come before the test below: endWord opens the word for pairing, and a separator
        // other than a blank closes it again. "서버 재시작" gives a pair, "서버. 재시작" does not.
        endWord();
        if (c != ' ' && c != '\t')
            prevOpen = false;
    }
    endWord();
}

// Repeated terms are kept, in text order, unlike in queryTerms.
std::vector<std::string> indexTerms(std::string_view textIn)
{
    std::vector<std::string> out;
    forEachTerm(textIn, [&](std::string_view t) { out.emplace_back(t); });
    return out;
}

// "API를 어디에서 호출" gives "api" and "호출": the particle after the Latin word and the question word are
// dropped. A query made only of such words gives an empty list.
std::vector<std::string> queryTerms(std::string_view textIn)
{
    const std::u32string t = decode(folded(textIn));
    std::vector<std::string> out;
    // Work word by word (runs between spaces and punctuation), so that Korean particles
    // and question words are recognised as whole words.
    std::vector<std::u32string> words;
    std::u32string cur;
    for (char32_t c : t) {
        if (kindOf(c) == RunKind::None) {
            if (!cur.empty())
                words.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        words.push_back(cur);

    for (const auto& w : words) {
        // A word may mix scripts ("API를"): handle each run.
        size_t i = 0;
        while (i < w.size()) {
            const RunKind k = kindOf(w[i]);
            size_t j = i;
            while (j < w.size() && kindOf(w[j]) == k)
                ++j;
            std::u32string part = w.substr(i, j - i);
            const bool lastPart = j == w.size();
            if (k == RunKind::Word) {
                std::string lower;
                for (char32_t c : part)
                    lower += encode(lowerCp(c));
                // Tested on the whole run, before it is split, so a stop word inside a camelCase
                // name does not remove the name.
                if (!englishStop().count(lower))
                    collect(out, part, true);
            } else if (k == RunKind::Pair) {
                if (koreanStop().count(part)) {
                    // question word or request form: nothing to search
                } else if (i > 0 && std::find(koreanEndings().begin(), koreanEndings().end(), part) !=
                                        koreanEndings().end()) {
                    // a particle after a Latin word ("API를"): nothing to search
                } else {
                    // Only a run that closes the word can carry an ending; one followed by another
                    // script is kept whole.
                    std::u32string stem = lastPart ? stripEnding(part) : part;
                    // Removing the ending can uncover a stop word: "우리는" is not listed, but its
                    // stem "우리" is.
                    if (koreanStop().count(stem))
                        stem.clear();
                    if (!stem.empty())
                        collect(out, stem, false);
                }
            }
            i = j;
        }
    }
    // The first occurrence of each term sets its place; the set only tells what was already seen.
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (auto& term : out)
        if (seen.insert(term).second)
            unique.push_back(term);
    return unique;
}

std::vector<std::string> sentences(std::string_view s)
{
    std::vector<std::string> out;
    std::string cur;
    const std::u32string t = decode(s);
    for (size_t i = 0; i < t.size(); ++i) {
        const char32_t c = t[i];
        if (c == '\n' || c == '\r') {
            if (!trim(cur).empty())
                out.push_back(trim(cur));
            cur.clear();
            continue;
        }
        cur += encode(c);
        // The full-width marks are listed because the text is not folded here.
        const bool mark = c == '.' || c == '!' || c == '?' || c == 0x3002 || c == 0xFF1F || c == 0xFF01;
        // A mark ends a sentence only before a space, a line feed or the end of the text: "v1.2 is
        // out. Done" splits once, after "out.", and "?!" stays together.
        if (mark && (i + 1 == t.size() || t[i + 1] == ' ' || t[i + 1] == '\n')) {
            if (!trim(cur).empty())
                out.push_back(trim(cur));
            cur.clear();
        }
    }
    if (!trim(cur).empty())
        out.push_back(trim(cur));
    return out;
}

// An empty text gives one empty line. Empty lines in between are kept, so positions in the result
// match line numbers in the text.
std::vector<std::string> lines(std::string_view s)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Runs one step past the last byte so that a final line without a line feed is also taken.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n') {
            std::string_view line = s.substr(start, i - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            out.emplace_back(line);
            start = i + 1;
        }
    }
    // A closing line feed ends the last line and does not begin another: "a\nb\n" gives two lines.
    if (!out.empty() && out.back().empty() && !s.empty() && s.back() == '\n')
        out.pop_back();
    return out;
}

// The formatted text must fit in 63 characters plus the closing NUL. gmtime_r fills the local
// struct, so concurrent calls share no buffer.
std::string utcNow(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &utc);
    return buf;
}

} // namespace velmo::engine::text
