#include "Index.h"

#include "Chunker.h"
#include "Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace velmo::engine {

namespace {

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw IndexError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr), db, sql);
    return st;
}

std::string col(sqlite3_stmt* st, int i)
{
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, i))) : std::string();
}

void bindText(sqlite3_stmt* st, int i, const std::string& s) { sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT); }

std::string joinTerms(const std::vector<std::string>& terms)
{
    std::string out;
    for (const auto& t : terms) {
        if (!out.empty())
            out.push_back(' ');
        out += t;
    }
    return out;
}

// The two term columns of a passage; deleting from the terms table needs them again.
std::pair<std::string, std::string> termsOf(const std::string& title, const std::string& path, const std::string& body)
{
    return {joinTerms(text::indexTerms(title)) + " " + joinTerms(text::indexTerms(path)),
            joinTerms(text::indexTerms(body))};
}

const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS chunks(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source TEXT NOT NULL, kind TEXT NOT NULL, path TEXT NOT NULL, title TEXT NOT NULL,
  url TEXT, byline TEXT, local_path TEXT, github_url TEXT, grp TEXT,
  line_start INTEGER NOT NULL, line_end INTEGER NOT NULL, text TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS chunks_source ON chunks(source);
CREATE VIRTUAL TABLE IF NOT EXISTS chunk_terms USING fts5(title_terms, terms, content='', tokenize='unicode61 remove_diacritics 0');
CREATE VIRTUAL TABLE IF NOT EXISTS chunk_vocab USING fts5vocab(chunk_terms, 'row');
)SQL";

constexpr int kLayout = 2;

const char* kRowColumns = "id, source, kind, path, title, url, byline, local_path, github_url, grp, line_start, line_end, text";

ChunkRow readRow(sqlite3_stmt* st)
{
    ChunkRow r;
    r.id = sqlite3_column_int64(st, 0);
    r.source = col(st, 1);
    r.kind = col(st, 2);
    r.path = col(st, 3);
    r.title = col(st, 4);
    r.url = col(st, 5);
    r.byline = col(st, 6);
    r.localPath = col(st, 7);
    r.githubUrl = col(st, 8);
    r.group = col(st, 9);
    r.lineStart = sqlite3_column_int(st, 10);
    r.lineEnd = sqlite3_column_int(st, 11);
    r.text = col(st, 12);
    return r;
}

std::string normalizedPhrase(const std::string& q)
{
    std::string t = text::lowerAscii(text::trim(q));
    while (!t.empty() && (t.back() == '?' || t.back() == '.' || t.back() == '!' || t.back() == ' '))
        t.pop_back();
    return t;
}

} // namespace

struct Index::Reader {
    sqlite3* db = nullptr;
    sqlite3_stmt* match = nullptr;
    sqlite3_stmt* byId = nullptr;
    sqlite3_stmt* vocab = nullptr;
    ~Reader()
    {
        sqlite3_finalize(match);
        sqlite3_finalize(byId);
        sqlite3_finalize(vocab);
        sqlite3_close_v2(db);
    }
};

class Index::Lease {
public:
    explicit Lease(const Index& index) : m_index(index), m_reader(index.acquire()) {}
    ~Lease() { m_index.release(m_reader); }
    Reader* operator->() const { return m_reader; }

private:
    const Index& m_index;
    Reader* m_reader;
};

Index::Index(std::string file) : m_file(std::move(file))
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_file).parent_path(), ec);
    check(sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr),
          m_db, "open index");
    sqlite3_busy_timeout(m_db, 10000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA journal_size_limit=16777216");
    // The terms table keeps no copy of its text (the passages hold it); an index of
    // another layout is dropped and built again by the next refresh.
    {
        sqlite3_stmt* st = prepare(m_db, "PRAGMA user_version");
        const int version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        if (version != kLayout) {
            exec("DROP TABLE IF EXISTS chunk_vocab");
            exec("DROP TABLE IF EXISTS chunk_terms");
            exec("DROP TABLE IF EXISTS chunks");
            exec(("PRAGMA user_version=" + std::to_string(kLayout)).c_str());
            m_recreated = version != 0;
        }
    }
    exec(kSchema);
    m_insertChunk = prepare(m_db, "INSERT INTO chunks(source, kind, path, title, url, byline, local_path, github_url, "
                                  "grp, line_start, line_end, text) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    m_insertTerms = prepare(m_db, "INSERT INTO chunk_terms(rowid, title_terms, terms) VALUES(?,?,?)");
    refreshTotal();
}

Index::~Index()
{
    m_all.clear();
    sqlite3_finalize(m_insertChunk);
    sqlite3_finalize(m_insertTerms);
    sqlite3_close_v2(m_db);
}

void Index::exec(const char* sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw IndexError(msg);
    }
}

void Index::refreshTotal()
{
    sqlite3_stmt* st = prepare(m_db, "SELECT count(*) FROM chunks");
    long long n = 0;
    if (sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    m_total = n;
}

Index::Reader* Index::acquire() const
{
    {
        std::lock_guard lock(m_poolMutex);
        if (!m_free.empty()) {
            Reader* r = m_free.back();
            m_free.pop_back();
            return r;
        }
    }
    auto r = std::make_unique<Reader>();
    check(sqlite3_open_v2(m_file.c_str(), &r->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), r->db,
          "open index reader");
    sqlite3_busy_timeout(r->db, 10000);
    r->match = prepare(r->db, "SELECT rowid, bm25(chunk_terms, 4.0, 1.0) AS r FROM chunk_terms WHERE chunk_terms "
                              "MATCH ?1 ORDER BY r LIMIT ?2");
    r->byId = prepare(r->db, (std::string("SELECT ") + kRowColumns + " FROM chunks WHERE id = ?1").c_str());
    r->vocab = prepare(r->db, "SELECT doc FROM chunk_vocab WHERE term = ?1");
    Reader* raw = r.get();
    std::lock_guard lock(m_poolMutex);
    m_all.push_back(std::move(r));
    return raw;
}

void Index::release(Reader* r) const
{
    std::lock_guard lock(m_poolMutex);
    m_free.push_back(r);
}

// --- writing ---

Index::Writer::Writer(Index& index) : m_index(index), m_lock(index.m_writeMutex)
{
    m_index.exec("BEGIN IMMEDIATE");
}

Index::Writer::~Writer()
{
    if (!m_done) {
        sqlite3_exec(m_index.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Index::Writer::dropWhere(const std::string& where, const std::vector<std::string>& args)
{
    sqlite3* db = m_index.m_db;
    // When nothing else is indexed, clearing the terms table at once is much cheaper.
    {
        sqlite3_stmt* others = prepare(db, ("SELECT count(*) FROM chunks WHERE NOT (" + where + ")").c_str());
        for (size_t i = 0; i < args.size(); ++i)
            bindText(others, int(i) + 1, args[i]);
        const long long n = sqlite3_step(others) == SQLITE_ROW ? sqlite3_column_int64(others, 0) : -1;
        sqlite3_finalize(others);
        if (n == 0) {
            dropAll();
            return;
        }
    }
    sqlite3_stmt* rows = prepare(db, ("SELECT id, title, path, text FROM chunks WHERE " + where).c_str());
    for (size_t i = 0; i < args.size(); ++i)
        bindText(rows, int(i) + 1, args[i]);
    sqlite3_stmt* del =
        prepare(db, "INSERT INTO chunk_terms(chunk_terms, rowid, title_terms, terms) VALUES('delete', ?1, ?2, ?3)");
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        const auto [title, body] = termsOf(col(rows, 1), col(rows, 2), col(rows, 3));
        sqlite3_reset(del);
        sqlite3_bind_int64(del, 1, sqlite3_column_int64(rows, 0));
        bindText(del, 2, title);
        bindText(del, 3, body);
        const int drc = sqlite3_step(del);
        if (drc != SQLITE_DONE) {
            sqlite3_finalize(rows);
            sqlite3_finalize(del);
            check(drc, db, "drop terms");
        }
    }
    sqlite3_finalize(rows);
    sqlite3_finalize(del);
    check(rc, db, "read passages");
    sqlite3_stmt* gone = prepare(db, ("DELETE FROM chunks WHERE " + where).c_str());
    for (size_t i = 0; i < args.size(); ++i)
        bindText(gone, int(i) + 1, args[i]);
    rc = sqlite3_step(gone);
    sqlite3_finalize(gone);
    check(rc, db, "drop passages");
}

void Index::Writer::dropSource(const std::string& source) { dropWhere("source = ?1", {source}); }

void Index::Writer::dropGroup(const std::string& source, const std::string& group)
{
    dropWhere("source = ?1 AND grp = ?2", {source, group});
}

void Index::Writer::dropAll()
{
    m_index.exec("INSERT INTO chunk_terms(chunk_terms) VALUES('delete-all')");
    m_index.exec("DELETE FROM chunks");
}

size_t Index::Writer::add(const Doc& doc)
{
    const std::vector<Piece> pieces = chunkDoc(doc);
    sqlite3* db = m_index.m_db;
    for (const Piece& p : pieces) {
        sqlite3_stmt* st = m_index.m_insertChunk;
        sqlite3_reset(st);
        bindText(st, 1, doc.source);
        bindText(st, 2, doc.kind);
        bindText(st, 3, doc.path);
        bindText(st, 4, p.title);
        bindText(st, 5, doc.url);
        bindText(st, 6, doc.byline);
        bindText(st, 7, doc.localPath);
        bindText(st, 8, doc.githubUrl);
        bindText(st, 9, doc.group);
        sqlite3_bind_int(st, 10, p.lineStart);
        sqlite3_bind_int(st, 11, p.lineEnd);
        bindText(st, 12, p.text);
        check(sqlite3_step(st), db, "insert passage");
        const long long id = sqlite3_last_insert_rowid(db);
        sqlite3_stmt* ft = m_index.m_insertTerms;
        sqlite3_reset(ft);
        sqlite3_bind_int64(ft, 1, id);
        const auto [titleTerms, bodyTerms] = termsOf(p.title, doc.path, p.text);
        bindText(ft, 2, titleTerms);
        bindText(ft, 3, bodyTerms);
        check(sqlite3_step(ft), db, "insert terms");
    }
    return pieces.size();
}

void Index::Writer::commit()
{
    m_index.exec("COMMIT");
    m_done = true;
    m_index.refreshTotal();
}

// --- reading ---

std::vector<Hit> Index::search(const std::string& query, const SearchOptions& options) const
{
    std::vector<Hit> out;
    std::vector<std::string> terms = text::queryTerms(query);
    // Context terms help find and order passages for a terse question, but the score says
    // how much of the question itself a passage answers: talk before a question must not
    // make a passage that holds all of it look doubtful.
    std::unordered_set<std::string> fromContext;
    if (terms.size() < 2)
        for (const auto& extra : options.extraText) {
            for (auto& t : text::queryTerms(extra))
                if (std::find(terms.begin(), terms.end(), t) == terms.end()) {
                    fromContext.insert(t);
                    terms.push_back(t);
                }
        }
    const long long total = m_total.load();
    if (terms.empty() || total == 0)
        return out;
    if (terms.size() > 40)
        terms.resize(40);

    Lease r(*this);
    struct Term {
        std::string text;
        long long df = 0;
        double idf = 0;
    };
    std::vector<Term> qt;
    double presentIdf = 0;
    int presentCount = 0;
    for (const auto& t : terms) {
        Term term{t};
        sqlite3_reset(r->vocab);
        bindText(r->vocab, 1, t);
        if (sqlite3_step(r->vocab) == SQLITE_ROW)
            term.df = sqlite3_column_int64(r->vocab, 0);
        sqlite3_reset(r->vocab); // an unfinished statement would pin an old snapshot
        term.idf = std::log(1.0 + (double(total) - double(term.df) + 0.5) / (double(term.df) + 0.5));
        if (term.df > 0) {
            presentIdf += term.idf;
            ++presentCount;
        }
        qt.push_back(term);
    }
    if (presentCount == 0)
        return out;
    // A term that no passage holds cannot be matched; it still counts against coverage,
    // at the weight of an average term rather than as the rarest of all.
    const double averageIdf = presentIdf / presentCount;
    double weightTotal = 0, contextTotal = 0;
    std::unordered_map<std::string, double> weight;
    for (auto& t : qt) {
        const double w = t.df > 0 ? t.idf : 0.5 * averageIdf;
        weight[t.text] = w;
        // Of the talk, only the words some passage holds can name a topic (speaker labels
        // and filler are in none).
        if (!fromContext.count(t.text))
            weightTotal += w;
        else if (t.df > 0)
            contextTotal += w;
    }

    // Match on the rarer terms; very common ones only slow the match down.
    std::vector<Term> matchTerms;
    for (const auto& t : qt)
        if (t.df > 0)
            matchTerms.push_back(t);
    std::sort(matchTerms.begin(), matchTerms.end(), [](const Term& a, const Term& b) { return a.df < b.df; });
    if (total > 200) {
        while (matchTerms.size() > 1 && matchTerms.back().df > total / 3)
            matchTerms.pop_back();
    }
    if (matchTerms.size() > 12)
        matchTerms.resize(12);
    struct Candidate {
        long long id;
        double rank;
    };
    std::vector<Candidate> cands;
    std::unordered_set<long long> seenIds;
    auto run = [&](const std::string& expr) {
        sqlite3_reset(r->match);
        bindText(r->match, 1, expr);
        sqlite3_bind_int(r->match, 2, 48);
        while (sqlite3_step(r->match) == SQLITE_ROW) {
            const long long id = sqlite3_column_int64(r->match, 0);
            if (seenIds.insert(id).second)
                cands.push_back({id, sqlite3_column_double(r->match, 1)});
        }
        sqlite3_reset(r->match); // an unfinished statement would pin an old snapshot
    };
    auto join = [](const std::vector<Term>& ts, size_t n, const char* op) {
        std::string e;
        for (size_t i = 0; i < ts.size() && i < n; ++i)
            e += (e.empty() ? std::string() : std::string(op)) + "\"" + ts[i].text + "\"";
        return e;
    };
    // A passage that holds the question word for word comes first (a quoted phrase, a
    // line pasted from a document); then passages that hold every term; then the
    // rarest terms alone fill the rest.
    {
        auto seq = text::indexTerms(query);
        if (seq.size() >= 3) {
            if (seq.size() > 24)
                seq.resize(24);
            std::string phraseExpr = "\"";
            for (size_t i = 0; i < seq.size(); ++i)
                phraseExpr += (i ? " " : "") + seq[i];
            run(phraseExpr + "\"");
        }
    }
    std::vector<Term> present;
    for (const auto& t : qt)
        if (t.df > 0)
            present.push_back(t);
    std::sort(present.begin(), present.end(), [](const Term& a, const Term& b) { return a.df < b.df; });
    if (present.size() >= 2)
        run(join(present, 8, " AND "));
    if (cands.size() < 48)
        run(join(matchTerms, 12, " OR "));

    const std::string phrase = normalizedPhrase(query);
    std::vector<Hit> scored;
    for (const auto& c : cands) {
        sqlite3_reset(r->byId);
        sqlite3_bind_int64(r->byId, 1, c.id);
        if (sqlite3_step(r->byId) != SQLITE_ROW) {
            sqlite3_reset(r->byId);
            continue;
        }
        Hit h;
        h.chunk = readRow(r->byId);
        sqlite3_reset(r->byId);
        h.rank = c.rank;
        const auto bodyTerms = text::indexTerms(h.chunk.text);
        std::unordered_set<std::string> have(bodyTerms.begin(), bodyTerms.end());
        const auto titleTermsV = text::indexTerms(h.chunk.title + " " + h.chunk.path);
        std::unordered_set<std::string> titleTerms(titleTermsV.begin(), titleTermsV.end());
        double covered = 0, titleCovered = 0, contextCovered = 0;
        for (const auto& t : qt) {
            const double w = weight[t.text];
            const bool held = have.count(t.text) || titleTerms.count(t.text);
            if (fromContext.count(t.text)) {
                if (held)
                    contextCovered += w;
                continue;
            }
            if (held)
                covered += w;
            if (titleTerms.count(t.text))
                titleCovered += w;
        }
        double score = weightTotal > 0 ? 0.8 * covered / weightTotal + 0.1 * titleCovered / weightTotal : 0;
        h.topic = contextTotal > 0 ? contextCovered / contextTotal : 0;
        if (phrase.size() >= 8 && text::lowerAscii(h.chunk.text).find(phrase) != std::string::npos)
            score += 0.2;
        h.score = std::min(1.0, score);
        scored.push_back(std::move(h));
    }
    // The talk's topic weighs in the order, as much as a title that names the question.
    std::stable_sort(scored.begin(), scored.end(), [](const Hit& a, const Hit& b) {
        const double x = a.score + 0.15 * a.topic, y = b.score + 0.15 * b.topic;
        if (std::abs(x - y) > 1e-9)
            return x > y;
        return a.rank < b.rank;
    });

    std::map<std::string, int> perPath;
    for (auto& h : scored) {
        if (int(out.size()) >= options.limit)
            break;
        if (++perPath[h.chunk.path] > options.perPath)
            continue;
        // The snippet: the lines of the passage that hold most of the question.
        const auto ls = text::lines(h.chunk.text);
        std::vector<double> lineWeight(ls.size(), 0.0);
        for (size_t i = 0; i < ls.size(); ++i) {
            const auto lt = text::indexTerms(ls[i]);
            std::unordered_set<std::string> set(lt.begin(), lt.end());
            for (const auto& t : qt)
                if (set.count(t.text))
                    lineWeight[i] += weight[t.text];
        }
        const size_t span = std::min<size_t>(4, ls.size());
        size_t best = 0;
        double bestSum = -1;
        for (size_t i = 0; i + span <= ls.size(); ++i) {
            double sum = 0;
            for (size_t k = i; k < i + span; ++k)
                sum += lineWeight[k];
            // The window should open on a line that matches, not on filler before it.
            if (sum > bestSum + 1e-9) {
                bestSum = sum;
                best = i;
            }
        }
        size_t first = best, last = best + span;
        while (first < last - 1 && lineWeight[first] == 0 && bestSum > 0)
            ++first;
        while (last > first + 1 && text::trim(ls[last - 1]).empty())
            --last;
        std::string snippet;
        for (size_t k = first; k < last; ++k) {
            if (!snippet.empty())
                snippet += "\n";
            snippet += ls[k];
        }
        h.snippet = text::clip(snippet, 480);
        h.lineStart = h.chunk.lineStart + int(first);
        h.lineEnd = h.chunk.lineStart + int(last) - 1;
        out.push_back(std::move(h));
    }
    return out;
}

std::vector<ChunkRow> Index::chunks(const std::vector<long long>& ids) const
{
    std::vector<ChunkRow> out;
    Lease r(*this);
    for (long long id : ids) {
        sqlite3_reset(r->byId);
        sqlite3_bind_int64(r->byId, 1, id);
        if (sqlite3_step(r->byId) == SQLITE_ROW)
            out.push_back(readRow(r->byId));
        sqlite3_reset(r->byId);
    }
    return out;
}

long long Index::countSource(const std::string& source) const
{
    Lease r(*this);
    sqlite3_stmt* st = prepare(r->db, "SELECT count(*) FROM chunks WHERE source = ?1");
    bindText(st, 1, source);
    long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

long long Index::countItems(const std::string& source) const
{
    Lease r(*this);
    sqlite3_stmt* st = prepare(r->db, "SELECT count(DISTINCT path) FROM chunks WHERE source = ?1");
    bindText(st, 1, source);
    long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

std::map<std::string, long long> Index::countGroups(const std::string& source) const
{
    std::map<std::string, long long> out;
    Lease r(*this);
    sqlite3_stmt* st = prepare(r->db, "SELECT grp, count(DISTINCT path) FROM chunks WHERE source = ?1 GROUP BY grp");
    bindText(st, 1, source);
    while (sqlite3_step(st) == SQLITE_ROW)
        out[col(st, 0)] = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    return out;
}

long long Index::bytes() const
{
    long long total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        const auto n = std::filesystem::file_size(m_file + suffix, ec);
        if (!ec)
            total += static_cast<long long>(n);
    }
    return total;
}

void Index::compact()
{
    std::lock_guard lock(m_writeMutex);
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    exec("VACUUM");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void Index::optimize()
{
    std::lock_guard lock(m_writeMutex);
    exec("INSERT INTO chunk_terms(chunk_terms) VALUES('optimize')");
    // Readers may still hold the log; then it is only emptied, not cut, and that is fine.
    sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

} // namespace velmo::engine
