/*
 * Turns documents and passages into the rows of the SQLite file and back. A document's digests
 * tell whether it changed; pack shrinks a passage's text, and PassageTerms makes the one column
 * that chunk_terms gets for it. Deleting a passage unpacks the text and makes that column again,
 * so the same title, path and body must yield the same terms on both occasions. SQLite failures
 * surface through check as IndexError.
 */
#include "IndexStore.h"

#include "Index.h"
#include "Text.h"

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>

namespace velmo::engine::store {

// Can be run again on an existing file: tables and indexes are made only when absent, and the
// 'length' row is seeded once, which the later updates of it rely on. With detail=none FTS5
// answers no phrase queries, so neighbouring words can be looked up only through the word pairs
// stored as terms.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS docs(
  id INTEGER PRIMARY KEY,
  source TEXT NOT NULL, path TEXT NOT NULL, kind TEXT NOT NULL, title TEXT NOT NULL,
  url TEXT, byline TEXT, local_path TEXT, github_url TEXT, grp TEXT,
  content INTEGER NOT NULL, info INTEGER NOT NULL, file_size INTEGER, file_time INTEGER);
CREATE INDEX IF NOT EXISTS docs_source ON docs(source, path);
CREATE TABLE IF NOT EXISTS chunks(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  doc INTEGER NOT NULL, title TEXT NOT NULL, line_start INTEGER NOT NULL, line_end INTEGER NOT NULL,
  length INTEGER NOT NULL, body BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS chunks_doc ON chunks(doc);
CREATE VIRTUAL TABLE IF NOT EXISTS chunk_terms USING fts5(terms, content='', columnsize=0, detail=none, tokenize='ascii');
CREATE TABLE IF NOT EXISTS terms(term TEXT PRIMARY KEY, df INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
INSERT OR IGNORE INTO meta(key, value) VALUES('length', 0);
)SQL";

void check(int rc, sqlite3* db, const char* what)
{
    // Row and done are normal results of a step, not errors. Without a connection there is no
    // message to ask for, so the text comes from the code alone.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw IndexError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr), db, sql);
    return st;
}

Statement::Statement(sqlite3* db, const std::string& sql) : m_db(db), m_st(prepare(db, sql.c_str())) {}

Statement::~Statement() { sqlite3_finalize(m_st); }

bool Statement::row()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    // The end of the rows passes check and becomes false. To run the statement again, reset it
    // before binding.
    check(rc, m_db, "step");
    return false;
}

std::string col(sqlite3_stmt* st, int i)
{
    // The text is asked for before its byte count, so that the count is that of the UTF-8 form.
    // NULL comes back as an empty string.
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, i))) : std::string();
}

void bindText(sqlite3_stmt* st, int i, std::string_view s)
{
    // SQLite takes its own copy, so s may go away before the statement is stepped. Parameters
    // count from 1.
    sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

void bindTexts(sqlite3_stmt* st, const std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i)
        bindText(st, int(i) + 1, args[i]);
}

std::string pack(const std::string& text)
{
    if (text.size() >= 96) {
        uLongf size = compressBound(uLong(text.size()));
        std::string out(5 + size, '\0');
        out[0] = 1;
        // The length goes in low byte first: 300 becomes 44, 1, 0, 0. unpack reads it in the same
        // order.
        for (int i = 0; i < 4; ++i)
            out[size_t(1 + i)] = char((text.size() >> (8 * i)) & 0xFF);
        // The deflated form is used only when header and stream together are shorter than the
        // text; otherwise the text is stored as is, after a zero byte.
        if (compress2(reinterpret_cast<Bytef*>(out.data() + 5), &size, reinterpret_cast<const Bytef*>(text.data()),
                      uLong(text.size()), 6) == Z_OK &&
            5 + size < text.size()) {
            out.resize(5 + size);
            return out;
        }
    }
    return std::string(1, '\0') + text;
}

std::string unpack(const void* data, int bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    // NULL or an empty blob reads as empty text. pack writes a single zero byte for empty text,
    // which also comes back empty.
    if (!p || bytes < 1)
        return {};
    if (p[0] == 0)
        return std::string(reinterpret_cast<const char*>(p + 1), size_t(bytes - 1));
    if (p[0] != 1 || bytes < 5)
        throw IndexError("passage text unreadable");
    uLongf size = 0;
    for (int i = 0; i < 4; ++i)
        size |= uLongf(p[1 + i]) << (8 * i);
    std::string out(size, '\0');
    // size goes in as the room available and comes out as the bytes written.
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, p + 5, uLong(bytes - 5)) != Z_OK)
        throw IndexError("passage text unreadable");
    out.resize(size);
    return out;
}

std::string unpackColumn(sqlite3_stmt* st, int i) { return unpack(sqlite3_column_blob(st, i), sqlite3_column_bytes(st, i)); }

namespace {

// FNV-1a over the parts, each closed by a zero byte: tells whether a document changed.
class Digest {
public:
    Digest& add(std::string_view s)
    {
        for (char c : s)
            step(static_cast<unsigned char>(c));
        // Closing each part keeps the borders apart: "ab", "c" gives other input than "a", "bc".
        step(0);
        return *this;
    }
    long long value() const { return static_cast<long long>(m_h); }

private:
    void step(unsigned char c)
    {
        m_h ^= c;
        m_h *= 1099511628211ull;
    }
    unsigned long long m_h = 1469598103934665603ull;
};

} // namespace

long long contentDigest(const Doc& d)
{
    // The path counts as content because its terms go into every passage; a moved document
    // therefore gets new passages.
    return Digest().add(d.title).add(d.path).add(std::to_string(int(d.form))).add(d.text).value();
}

long long infoDigest(const Doc& d)
{
    return Digest().add(d.kind).add(d.url).add(d.byline).add(d.localPath).add(d.githubUrl).add(d.group).value();
}

std::string titleKey(std::string_view term) { return "\u00A7" + std::string(term); }

namespace {

// Each term of a text separated by blanks, once, in order.
std::vector<std::string_view> distinctOf(const std::string& terms)
{
    // The views point into terms, which must outlive them. "b a b" gives "a", "b".
    std::vector<std::string_view> out;
    size_t a = 0;
    while (a < terms.size()) {
        size_t b = terms.find(' ', a);
        if (b == std::string::npos)
            b = terms.size();
        out.push_back(std::string_view(terms).substr(a, b - a));
        a = b + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

PassageTerms::PassageTerms(const std::string& title, const std::string& path, const std::string& body)
{
    std::string titleTerms, all;
    auto join = [this](std::string* out) {
        return [this, out](std::string_view t) {
            if (!out->empty())
                out->push_back(' ');
            out->append(t);
            ++m_length;
        };
    };
    text::forEachTerm(title, join(&titleTerms));
    // Copied rather than joined, so that title terms are not added to m_length twice.
    all = titleTerms;
    text::forEachTerm(path, join(&all));
    text::forEachTerm(body, join(&all));
    // The terms table keeps no positions: each term once is all it needs.
    for (const auto& t : distinctOf(all)) {
        if (!m_column.empty())
            m_column.push_back(' ');
        m_column.append(t);
    }
    // With title term "index", path terms "src index" and body terms "index file", the column
    // starts "file index src", so this is 14; "§index" and the word pairs follow. m_length is 5,
    // since repeats count there.
    m_distinctBytes = m_column.size();
    for (const auto& t : distinctOf(titleTerms)) {
        m_column.push_back(' ');
        m_column += titleKey(t);
    }
    std::string pairs;
    text::forEachWordPair(body, [&pairs](std::string_view t) {
        if (!pairs.empty())
            pairs.push_back(' ');
        pairs.append(t);
    });
    for (const auto& t : distinctOf(pairs)) {
        m_column.push_back(' ');
        m_column.append(t);
    }
    // Without plain terms the first key or pair would leave a leading blank.
    if (!m_column.empty() && m_column[0] == ' ')
        m_column.erase(0, 1);
}

std::vector<std::string_view> PassageTerms::distinct() const
{
    // The views point into m_column and hold only while this object lives unchanged.
    std::vector<std::string_view> out;
    const std::string_view terms = std::string_view(m_column).substr(0, m_distinctBytes);
    size_t a = 0;
    while (a < terms.size()) {
        size_t b = terms.find(' ', a);
        if (b == std::string_view::npos)
            b = terms.size();
        out.push_back(terms.substr(a, b - a));
        a = b + 1;
    }
    return out;
}

} // namespace velmo::engine::store
