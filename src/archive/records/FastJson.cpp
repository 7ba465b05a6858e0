/*
 * Reads a JSON object in one pass into flat tables of nodes, children, keys and strings, and gives
 * access to them through Value, a handle made of a document pointer and a node index. The
 * constructor takes a set of tables and runs parseAll, which goes down through parseValue; one
 * chosen member can be stepped over by skipContainer and kept as raw text. Strings stay views of
 * UTF-8 bytes until a Value is asked to decode them. The input bytes and the Document must
 * therefore outlive the Values and views taken from them. Malformed input and values of the wrong
 * type are reported by throwing JsonError.
 */
#include "archive/records/FastJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <charconv>
#include <cstring>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ProcessEnding.h"

namespace velmo::fastjson {

namespace {

constexpr int maxDepth = 256;  // deeper documents are refused, not followed down the stack

json::JsonError wrongType(const char* what, const char* type) {
    return json::JsonError(QStringLiteral("\"%1\" is not %2").arg(QLatin1String(what), QLatin1String(type)));
}

// Appends one code point as one to four bytes: U+00E9 gives C3 A9. The caller has already replaced
// lone surrogates, which this function would encode as they are.
void appendUtf8(std::string& out, quint32 cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Well-formed UTF-8 only (no overlong forms, no surrogates), like the shared reader.
bool validUtf8(std::string_view s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const auto* e = b + s.size();
    while (b < e) {
        const unsigned char c = *b;
        if (c < 0x80) {
            ++b;
            continue;
        }
        // n is the number of continuation bytes the lead byte announces, and cp starts with the
        // lead byte's own payload bits. A stray continuation byte, or a lead of F8 and above, fits
        // none of the patterns and is refused.
        int n;
        quint32 cp;
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs n + 1 bytes, so one cut off by the end of the text is refused before
        // b[i] could read past it.
        if (e - b <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((b[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b[i] & 0x3F);
        }
        // The smallest code point that needs n continuation bytes. C0 AF decodes to 0x2F, below
        // 0x80, so it is overlong and refused; ED A0 80 decodes to the surrogate D800 and is
        // refused too.
        static const quint32 least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        b += n + 1;
    }
    return true;
}

}  // namespace

// One set of tables per thread, used by one Document after another, so their storage can be used
// again. The busy flag says whether a live Document holds it.
Document::Tables& Document::threadTables() {
    thread_local Tables tables;
    return tables;
}

// Lends out the thread's tables if they are free. A Document made while another one on the thread
// still holds them gets its own set, left in `own`; otherwise the second would clear what the
// first one's Values point into.
static Document::Tables* pickTables(std::unique_ptr<Document::Tables>& own) {
    Document::Tables& shared = Document::threadTables();
    if (!shared.busy) {
        shared.busy = true;
        return &shared;
    }
    own = std::make_unique<Document::Tables>();
    return own.get();
}

Document::Document(const QByteArray& bytes, std::string_view skip, int skipDepth)
    : p_(bytes.constData()), end_(bytes.constData() + bytes.size()), begin_(bytes.constData()), skip_(skip),
      skipDepth_(skipDepth),
      t_(pickTables(own_)), nodes_(t_->nodes), kids_(t_->kids), keys_(t_->keys), strings_(t_->strings),
      decoded_(t_->decoded), stack_(t_->stack), keyStack_(t_->keyStack) {
    // The tables may still hold the previous document's entries, so they are emptied here, at the
    // start, and not when a Document ends.
    nodes_.clear();
    kids_.clear();
    keys_.clear();
    strings_.clear();
    decoded_.clear();
    stack_.clear();
    keyStack_.clear();
    try {
        parseAll();
    } catch (...) {
        // A destructor does not run for an object whose constructor threw, so the tables must be
        // released here. Without this, one bad document would leave the thread's set marked busy
        // for good.
        t_->busy = false;
        throw;
    }
}

Document::~Document() {
    // An empty own_ means the thread's shared set was in use. From here the next Document may
    // overwrite it, which ends the life of the Values and views into it.
    if (!own_)
        t_->busy = false;
}

void Document::parseAll() {
    skipSpace();
    parseValue(0);
    skipSpace();
    if (p_ != end_)
        fail("garbage after the document");
    // The root is the front node because parseValue adds a node before it reads that node's
    // children.
    if (nodes_.front().type != Value::Type::Object)
        throw json::JsonError(QStringLiteral("expected a JSON object"));
}

void Document::fail(const char* why) const {
    // The position is the byte offset of p_, so code that walks with a pointer of its own must set
    // p_ before calling this.
    throw json::JsonError(QStringLiteral("invalid JSON at %1: %2").arg(p_ - begin_).arg(QLatin1String(why)));
}

void Document::skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
        ++p_;
}

std::string_view Document::parseString() {
    // p_ is past the opening quote.
    const char* start = p_;
    // First try: run to the closing quote. A string without escapes is returned as a view into the
    // input, with nothing copied.
    while (p_ < end_ && *p_ != '"' && *p_ != '\\') {
        if (static_cast<unsigned char>(*p_) < 0x20)
            fail("control character in a string");
        ++p_;
    }
    if (p_ >= end_)
        fail("unterminated string");
    if (*p_ == '"') {
        std::string_view plain(start, static_cast<size_t>(p_ - start));
        ++p_;
        if (!validUtf8(plain))
            fail("invalid UTF-8");
        return plain;
    }
    // A backslash was met: what was passed so far is copied, and the rest is decoded behind it.
    std::string out(start, static_cast<size_t>(p_ - start));
    while (p_ < end_ && *p_ != '"') {
        const char c = *p_++;
        if (static_cast<unsigned char>(c) < 0x20)
            fail("control character in a string");
        if (c != '\\') {
            out += c;
            continue;
        }
        if (p_ >= end_)
            fail("unterminated escape");
        const char e = *p_++;
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            auto hex4 = [&]() -> quint32 {
                if (end_ - p_ < 4)
                    fail("short \\u escape");
                quint32 v = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = *p_++;
                    v <<= 4;
                    if (h >= '0' && h <= '9')
                        v |= static_cast<quint32>(h - '0');
                    else if (h >= 'a' && h <= 'f')
                        v |= static_cast<quint32>(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F')
                        v |= static_cast<quint32>(h - 'A' + 10);
                    else
                        fail("bad \\u escape");
                }
                return v;
            };
            quint32 cp = hex4();
            if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                const char* save = p_;
                p_ += 2;
                const quint32 low = hex4();
                if (low >= 0xDC00 && low <= 0xDFFF)
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                else
                    p_ = save;
            }
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = 0xFFFD;  // a lone surrogate
            appendUtf8(out, cp);
            break;
        }
        default: fail("bad escape");
        }
    }
    if (p_ >= end_)
        fail("unterminated string");
    ++p_;
    // The escapes yield well-formed UTF-8, but bytes copied straight from the input have not been
    // checked until now.
    if (!validUtf8(out))
        fail("invalid UTF-8");
    // The document keeps the decoded text, since the returned view needs an owner that lives as
    // long as the tables are in use.
    decoded_.push_back(std::move(out));
    return decoded_.back();
}

quint32 Document::parseValue(int depth) {
    if (depth > maxDepth)
        fail("nested too deeply");
    if (p_ >= end_)
        fail("unexpected end");
    // The node takes its place before its children do, so a parent's index is lower than theirs
    // and the root has index 0. The test below can be true at most once in 65,536 nodes, which
    // keeps its cost small.
    const quint32 index = static_cast<quint32>(nodes_.size());
    // A record of hundreds of megabytes takes seconds: once the process is ending, nobody
    // takes what it would give.
    if ((index & 0xFFFF) == 0xFFFF && ProcessEnding::begun())
        throw json::JsonError(QStringLiteral("not read: the process is ending"));
    nodes_.push_back(Node{Value::Type::Null});
    const char c = *p_;
    if (c == '{' || c == '[') {
        const bool object = c == '{';
        const char close = object ? '}' : ']';
        ++p_;
        // Children collect on stack_ above this mark while nested containers push and remove their
        // own, then move to kids_ as one unbroken run. For [1,[2,3]] the inner array writes its
        // two children to kids_ first, at 0 and 1, and the outer array's two follow at 2 and 3.
        const size_t base = stack_.size();
        skipSpace();
        if (p_ < end_ && *p_ == close) {
            ++p_;
        } else {
            for (;;) {
                std::string_view key;
                if (object) {
                    if (p_ >= end_ || *p_ != '"')
                        fail("expected a key");
                    ++p_;
                    key = parseString();
                    skipSpace();
                    if (p_ >= end_ || *p_ != ':')
                        fail("expected ':'");
                    ++p_;
                    skipSpace();
                }
                quint32 child;
                // Only a member of an object at depth skipDepth_ is stepped over, the root being
                // depth 0, and only when its value is an array or object. A string, number,
                // Boolean or null under the same key is read as usual, and an empty skip_ turns
                // this off.
                if (object && depth == skipDepth_ && !skip_.empty() && key == skip_ && p_ < end_ &&
                    (*p_ == '[' || *p_ == '{')) {
                    child = static_cast<quint32>(nodes_.size());
                    // On an array or object the flag marks it as skipped. Such a node has a count
                    // but no entries in kids_ or keys_, and its `first` points into strings_, so
                    // at(), keyAt() and find() do not apply to it.
                    nodes_.push_back(Node{*p_ == '[' ? Value::Type::Array : Value::Type::Object, true});
                    const char* const start = p_;
                    const quint32 count = skipContainer();
                    nodes_[child].count = count;
                    // Its bytes, brackets included, for a quick look without reading it.
                    nodes_[child].first = static_cast<quint32>(strings_.size());
                    strings_.emplace_back(start, static_cast<size_t>(p_ - start));
                } else {
                    child = parseValue(depth + 1);
                }
                stack_.push_back(child);
                // Array elements push an empty key, which keeps stack_ and keyStack_, and so kids_
                // and keys_, in step under the same indices.
                keyStack_.push_back(key);
                skipSpace();
                // After a comma the loop demands another key or value, so a trailing comma as in
                // [1,] fails on the closing bracket.
                if (p_ < end_ && *p_ == ',') {
                    ++p_;
                    skipSpace();
                    continue;
                }
                if (p_ < end_ && *p_ == close) {
                    ++p_;
                    break;
                }
                fail("expected ',' or a closing bracket");
            }
        }
        // The reference is taken only now: reading the children adds to nodes_, which could leave
        // an earlier reference dangling.
        Node& n = nodes_[index];
        n.type = object ? Value::Type::Object : Value::Type::Array;
        n.first = static_cast<quint32>(kids_.size());
        n.count = static_cast<quint32>(stack_.size() - base);
        kids_.insert(kids_.end(), stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end());
        keys_.insert(keys_.end(), keyStack_.begin() + static_cast<std::ptrdiff_t>(base), keyStack_.end());
        // Drops this container's children and leaves those of the enclosing containers, which lie
        // below the mark.
        stack_.resize(base);
        keyStack_.resize(base);
        return index;
    }
    if (c == '"') {
        ++p_;
        const std::string_view s = parseString();
        Node& n = nodes_[index];
        n.type = Value::Type::String;
        n.first = static_cast<quint32>(strings_.size());
        strings_.push_back(s);
        return index;
    }
    // Compares the whole word and steps past it. What follows is left to the caller: in [truex]
    // the word is accepted, then the x fails where a comma or bracket is expected.
    auto literal = [&](std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            fail("unexpected character");
        p_ += word.size();
    };
    if (c == 't') {
        literal("true");
        nodes_[index].type = Value::Type::Bool;
        nodes_[index].flag = true;
        return index;
    }
    if (c == 'f') {
        literal("false");
        nodes_[index].type = Value::Type::Bool;
        return index;
    }
    if (c == 'n') {
        literal("null");
        // The node was created as Null, so there is nothing to set.
        return index;
    }
    // A number, in the JSON grammar exactly.
    const char* start = p_;
    if (p_ < end_ && *p_ == '-')
        ++p_;
    if (p_ >= end_ || !(*p_ >= '0' && *p_ <= '9'))
        fail("unexpected character");
    // A leading zero stands alone: in 01 the number ends after the 0, and the 1 then fails as an
    // unexpected follower.
    if (*p_ == '0')
        ++p_;
    else
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (p_ >= end_ || !(*p_ >= '0' && *p_ <= '9'))
            fail("bad number");
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
            ++p_;
        if (p_ >= end_ || !(*p_ >= '0' && *p_ <= '9'))
            fail("bad number");
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
    }
    double value = 0;
    // from_chars does not depend on the locale. It must stop exactly where the grammar check above
    // stopped, and a number too large for a double, such as 1e999, is refused.
    const auto result = std::from_chars(start, p_, value);
    if (result.ec != std::errc() || result.ptr != p_ || !std::isfinite(value))
        fail("number out of range");
    nodes_[index].type = Value::Type::Number;
    nodes_[index].number = value;
    return index;
}

// Past the array or object at p_, following only strings and brackets: far quicker than
// reading it, for content that is read later if ever. Gives the number of its direct
// elements (the commas between them, plus one when it holds anything).
quint32 Document::skipContainer() {
    const char* p = p_ + 1;
    const char* const end = end_;
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
    // Tells an empty container from one with a single element, as neither holds a comma. [] gives
    // 0, [7] gives 1, and [1,[2,3],4] has two commas at depth 1 and gives 3.
    const bool any = p < end && *p != ']' && *p != '}';
    int depth = 1;
    quint32 commas = 0;
    bool inString = false;
    bool escaped = false;
    // One character outside a string; true when it closes the container.
    auto structure = [&](char c) {
        // Both kinds of bracket move the same depth counter, and only commas at depth 1 separate
        // direct elements. The content is not checked against the JSON grammar here.
        switch (c) {
        case ',':
            if (depth == 1)
                ++commas;
            return false;
        case '[':
        case '{':
            if (++depth > maxDepth) {
                // p_ still stands at the opening bracket while p runs ahead; it is moved so that
                // the error gives a position near the trouble.
                p_ = p;
                fail("nested too deeply");
            }
            return false;
        case ']':
        case '}':
            return --depth == 0;
        default:
            return false;
        }
    };
    // One character at a time, strings and their escapes followed.
    auto step = [&](char c) {
        // Inside a string only an unescaped quote matters. The escaped flag lasts for one
        // character, so in \\" the second backslash is used up and the quote does close the
        // string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            return false;
        }
        if (c == '"') {
            inString = true;
            return false;
        }
        return structure(c);
    };
#if defined(__SSE2__)
    // 64 bytes at a time: where the quotes fall tells what lies inside strings, and only
    // the brackets and commas outside them are looked at. A block with a backslash (rare
    // in meetings) is followed a character at a time.
    while (end - p >= 64) {
        // One bit for each byte of the block, bit k standing for p[k]; each of the four 16-byte
        // loads fills 16 of them.
        quint64 quotes = 0, backslashes = 0, marks = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const auto bits = [&](char c) { return quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))); };
            const __m128i structural =
                _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('[')), _mm_cmpeq_epi8(v, _mm_set1_epi8(']'))),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}')))),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
            quotes |= bits('"') << (16 * i);
            backslashes |= bits('\\') << (16 * i);
            marks |= quint64(quint32(_mm_movemask_epi8(structural))) << (16 * i);
        }
        // The quote arithmetic below takes each quote as a real one, which holds only without
        // escapes. `escaped` is tested as well because the previous block may have ended on a
        // backslash that covers this block's first byte.
        if (backslashes || escaped) {
            for (int i = 0; i < 64; ++i) {
                if (step(*p++)) {
                    p_ = p;
                    return any ? commas + 1 : 0;
                }
            }
            continue;
        }
        // Inside a string: an odd number of quotes before, counting one left open.
        quint64 inside = quotes;
        // Each bit becomes the parity of the quotes up to and including its place. Quotes at bits
        // 2 and 5 set bits 2, 3 and 4: the opening quote counts as inside, the closing one as
        // outside.
        for (int shift = 1; shift < 64; shift *= 2)
            inside ^= inside << shift;
        // The block began within a string, so inside and outside change places.
        if (inString)
            inside = ~inside;
        // The last bit is the state after the block and carries over to the next one, whichever
        // way that one is read.
        inString = (inside >> 63) != 0;
        // Takes the set bits from the lowest up, clearing one each round. The order matters,
        // because depth decides which commas count and which bracket closes the container.
        for (quint64 outside = marks & ~inside; outside; outside &= outside - 1) {
            const int at = __builtin_ctzll(outside);
            if (structure(p[at])) {
                p_ = p + at + 1;
                return any ? commas + 1 : 0;
            }
        }
        p += 64;
    }
#endif
    // The last bytes, fewer than 64, or the whole container where SSE2 is not available.
    while (p < end) {
        if (step(*p++)) {
            p_ = p;
            return any ? commas + 1 : 0;
        }
    }
    p_ = end;
    fail(inString ? "unterminated string" : "unexpected end");
}

// ---- Value ----------------------------------------------------------------------------

bool Value::isSkipped() const {
    // The type is tested too, since on a Boolean the same flag holds its value.
    const auto& n = doc_->nodes_[index_];
    return (n.type == Type::Array || n.type == Type::Object) && n.flag;
}

std::string_view Value::skippedText() const {
    return isSkipped() ? doc_->strings_[doc_->nodes_[index_].first] : std::string_view();
}

Value::Type Value::type() const { return doc_->nodes_[index_].type; }

// `what` is used only to name the value in the error. The result is UTF-8 already checked by the
// parser, and it lives no longer than the document.
std::string_view Value::rawString(const char* what) const {
    const auto& n = doc_->nodes_[index_];
    if (n.type != Type::String)
        throw wrongType(what, "a string");
    return doc_->strings_[n.first];
}

namespace {

// Short texts repeat, within a meeting (a question's cards, their kinds, sources, paths and
// addresses, the speakers) and from meeting to meeting: each thread keeps the last text decoded into
// each of a few hundred slots and hands out that string again, shared, when the same bytes
// come back. An archive is read on a few threads at once, and an allocation saved is one
// less turn at the allocator's locks, which the main thread shares while it makes windows.
class ShortTexts {
public:
    static constexpr size_t longest = 128;

    // The text must be at most `longest` bytes, the room a slot has; toString() sees to that.
    QString text(std::string_view bytes) {
        Slot& slot = slots_[hash(bytes) % std::size(slots_)];
        // Different texts can share a slot, so length and bytes are compared in full before the
        // kept string is given out.
        if (slot.size == bytes.size() && !slot.text.isNull() && std::memcmp(slot.bytes, bytes.data(), bytes.size()) == 0)
            return slot.text;
        // Replacing a slot's string does not touch copies handed out earlier: QString is
        // implicitly shared, and they keep the old data alive.
        slot.text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        slot.text.squeeze();
        slot.size = bytes.size();
        std::memcpy(slot.bytes, bytes.data(), bytes.size());
        return slot.text;
    }

private:
    // The hash only picks a slot. A clash costs another decoding but cannot give a wrong text,
    // because text() compares the bytes.
    static size_t hash(std::string_view bytes) {
        size_t h = 14695981039346656037ull;
        for (const char c : bytes)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h ^ (h >> 29);
    }

    struct Slot {
        size_t size = 0;
        char bytes[longest];
        QString text;
    };
    // The byte buffers alone take 509 × 128 = 65,152 bytes for each thread that decodes a short
    // text.
    Slot slots_[509];
};

}  // namespace

QString Value::toString(const char* what) const {
    const std::string_view s = rawString(what);
    // Empty and long texts go past the slots and are decoded afresh.
    if (!s.empty() && s.size() <= ShortTexts::longest) {
        // Made on first use, so that threads that never read a document carry none.
        thread_local std::unique_ptr<ShortTexts> shortTexts;
        if (!shortTexts)
            shortTexts = std::make_unique<ShortTexts>();
        return shortTexts->text(s);
    }
    QString out = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    // Decoding reserves a unit per byte; Korean text needs a third of that. Archives hold
    // millions of these strings, and giving back the rest is a shrink in place.
    if (out.capacity() > out.size() + 8)
        out.squeeze();
    return out;
}

bool Value::toBool(const char* what) const {
    const auto& n = doc_->nodes_[index_];
    if (n.type != Type::Bool)
        throw wrongType(what, "a Boolean");
    return n.flag;
}

double Value::toDouble(const char* what) const {
    const auto& n = doc_->nodes_[index_];
    if (n.type != Type::Number)
        throw wrongType(what, "a number");
    return n.number;
}

qint64 Value::toInt(const char* what) const {
    const double d = toDouble(what);
    // Beyond 2^53 a double can no longer hold every whole number, so larger values are refused
    // instead of coming out slightly changed. 3.0 and 1e3 pass; 3.5 does not.
    if (std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
        throw wrongType(what, "a whole number");
    return static_cast<qint64>(d);
}

quint32 Value::size() const { return doc_->nodes_[index_].count; }

// i is not checked: it must be below size(), and the value must be an array or object that was not
// skipped.
Value Value::at(quint32 i) const { return Value(doc_, doc_->kids_[doc_->nodes_[index_].first + i]); }

std::string_view Value::keyAt(quint32 i) const { return doc_->keys_[doc_->nodes_[index_].first + i]; }

void Value::requireArray(const char* what) const {
    if (type() != Type::Array)
        throw wrongType(what, "an array");
}

void Value::requireObject(const char* what) const {
    if (type() != Type::Object)
        throw wrongType(what, "an object");
}

// False means the key is absent or its value is null, so callers treat both alike. With
// {"a":1,"a":null} the last entry decides and the result is false, although `out` was set.
bool Value::find(std::string_view key, Value& out) const {
    const auto& n = doc_->nodes_[index_];
    // The last of repeated keys wins, as with the shared reader.
    for (quint32 i = n.count; i-- > 0;) {
        if (doc_->keys_[n.first + i] == key) {
            out = Value(doc_, doc_->kids_[n.first + i]);
            return !out.isNull();
        }
    }
    return false;
}

// Builds a separate copy, children included, that no longer needs the document. The names passed
// on are empty because the switch has already settled the type, so those calls cannot fail on it.
QJsonValue Value::toQJson() const {
    switch (type()) {
    case Type::Null: return QJsonValue(QJsonValue::Null);
    case Type::Bool: return toBool("");
    case Type::Number: return toDouble("");
    case Type::String: return toString("");
    case Type::Array: {
        QJsonArray a;
        for (quint32 i = 0; i < size(); ++i)
            a.append(at(i).toQJson());
        return a;
    }
    case Type::Object: {
        QJsonObject o;
        for (quint32 i = 0; i < size(); ++i) {
            const std::string_view k = keyAt(i);
            // Inserting replaces an earlier entry, so for repeated keys the last one wins here as
            // it does in find().
            o.insert(QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())), at(i).toQJson());
        }
        return o;
    }
    }
    return {};
}

}  // namespace velmo::fastjson
