#pragma once

// What the index's reading and writing sides share: the SQLite helpers, the layout of
// the file, how passage texts are stored and how the terms of a passage are made.

#include "Doc.h"

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmo::engine::store {

// The tables: docs (one row per document, with what it was made from), chunks (its
// passages, text deflated), chunk_terms (FTS5 without positions and without a copy of
// the text: which passages hold a term), terms (how many passages hold each term) and
// meta (the sum of the passages' lengths).
extern const char* const kSchema;
constexpr int kLayout = 3;

void check(int rc, sqlite3* db, const char* what);
sqlite3_stmt* prepare(sqlite3* db, const char* sql);

// A prepared statement that is finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    operator sqlite3_stmt*() const { return m_st; }
    // Steps once: true with a row, false when done; throws on an error.
    bool row();

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st;
};

std::string col(sqlite3_stmt* st, int i);
void bindText(sqlite3_stmt* st, int i, std::string_view s);
void bindTexts(sqlite3_stmt* st, const std::vector<std::string>& args);

// Passage texts are kept deflated: a kind byte (0 as is, 1 deflated), then for deflated
// text its length in four bytes and the zlib stream.
std::string pack(const std::string& text);
std::string unpack(const void* data, int bytes);
std::string unpackColumn(sqlite3_stmt* st, int i);

// What the passages of a document are made from; a change here means new passages.
long long contentDigest(const Doc& d);
// What cards show of a document besides its passages; a change here is written in place.
long long infoDigest(const Doc& d);

// A term of a passage's title (the file's name and the section's heading), marked so
// that the passages titled with a word are found without reading every passage that
// holds it: "§" and the term.
std::string titleKey(std::string_view term);

// The terms of one passage as the terms table holds them.
class PassageTerms {
public:
    PassageTerms(const std::string& title, const std::string& path, const std::string& body);

    // The one column of the terms table, each term once: the title's, path's and body's
    // terms, each title term again as a title key (the title names the file), and the
    // body's word pairs.
    const std::string& column() const { return m_column; }
    // Every term once; title keys and word pairs are left out (a search counts the few
    // passages that hold one when it needs to).
    std::vector<std::string_view> distinct() const;
    // Terms in all, as often as they occur, without title keys and word pairs: weighs
    // term frequencies.
    long long length() const { return m_length; }

private:
    std::string m_column;
    size_t m_distinctBytes = 0; // the part of m_column before the title keys
    long long m_length = 0;
};

} // namespace velmo::engine::store
