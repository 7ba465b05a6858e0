#include "Index.h"

#include "IndexFiles.h"
#include "IndexStore.h"
#include "Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace velmo::engine {

using namespace store;

namespace {

// The time of day in UTC as "20261214T051500Z", for a file's name.
std::string fileStamp() { return text::utcNow("%Y%m%dT%H%M%SZ"); }

std::string quote(const std::string& term) { return "\"" + term + "\""; }

// Work limits of one search (see Index::search).
constexpr int kPhraseLimit = 16;
constexpr int kEveryTermLimit = 32;
constexpr int kTitleLimit = 24;
constexpr int kFewerTermsLimit = 24;
constexpr int kContextLimit = 16;
constexpr long long kRarePostings = 4000; // postings read term by term, rarest first
constexpr size_t kPairsCounted = 24;      // word pairs of a question looked at
constexpr long long kPairCountLimit = 256;
constexpr size_t kRareCandidates = 64;
constexpr size_t kAndTerms = 8;

const char* kRowSql = "SELECT c.id, d.source, d.kind, d.path, c.title, d.url, d.byline, d.local_path, d.github_url, "
                      "d.grp, c.line_start, c.line_end, c.body, c.length FROM chunks c JOIN docs d ON d.id = c.doc "
                      "WHERE c.id = ?1";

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
    r.text = unpackColumn(st, 12);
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
    sqlite3_stmt* df = nullptr;
    sqlite3_stmt* length = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* end = nullptr;
    ~Reader()
    {
        for (sqlite3_stmt* st : {match, byId, df, length, begin, end})
            sqlite3_finalize(st);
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

namespace {

// One read transaction: every statement of a search sees the same committed state.
class Snapshot {
public:
    Snapshot(sqlite3_stmt* begin, sqlite3_stmt* end) : m_end(end)
    {
        sqlite3_reset(begin);
        sqlite3_step(begin);
        sqlite3_reset(begin);
    }
    ~Snapshot()
    {
        sqlite3_reset(m_end);
        sqlite3_step(m_end);
        sqlite3_reset(m_end);
    }

private:
    sqlite3_stmt* m_end;
};

} // namespace

Index::Index(std::string file) : m_file(std::move(file))
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_file).parent_path(), ec);
    // The index is a cache of the sources: one that cannot be opened as it lies is moved
    // out of the way and an empty one takes its place, for the next refresh to fill.
    std::string why = indexFiles::unusable(m_file);
    if (why.empty()) {
        try {
            open();
            return;
        } catch (const IndexError& e) {
            why = e.what();
            close();
        }
    }
    const std::string done = indexFiles::setAside(m_file, fileStamp());
    m_setAside = why + (done.empty() ? std::string() : "; " + done);
    open();
}

void Index::close()
{
    for (sqlite3_stmt** st : {&m_insertDoc, &m_insertChunk, &m_insertTerms}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_recreated = false;
}

void Index::open()
{
    check(sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr),
          m_db, "open index");
    sqlite3_busy_timeout(m_db, 10000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA journal_size_limit=16777216");
    // An index of another layout is dropped and built again by the next refresh.
    {
        sqlite3_stmt* st = prepare(m_db, "PRAGMA user_version");
        const int version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        if (version != kLayout) {
            for (const char* table : {"chunk_vocab", "chunk_terms", "chunks", "docs", "terms", "meta"})
                exec((std::string("DROP TABLE IF EXISTS ") + table).c_str());
            // Pages freed by a refresh go back to the file system (see compact()).
            exec("PRAGMA auto_vacuum=INCREMENTAL");
            exec("VACUUM");
            exec(("PRAGMA user_version=" + std::to_string(kLayout)).c_str());
            m_recreated = version != 0;
        }
    }
    exec(kSchema);
    // Files' sizes and times came after layout 3: an index without them gains the columns
    // (empty: each file is read once more, then its stamp is kept).
    {
        bool stamped = false;
        Statement columns(m_db, "PRAGMA table_info(docs)");
        while (columns.row())
            stamped = stamped || col(columns, 1) == "file_size";
        if (!stamped) {
            exec("ALTER TABLE docs ADD COLUMN file_size INTEGER");
            exec("ALTER TABLE docs ADD COLUMN file_time INTEGER");
        }
    }
    // Pending terms are written as one segment per 16 MB rather than per megabyte: a large
    // refresh leaves fewer segments to merge.
    exec("INSERT INTO chunk_terms(chunk_terms, rank) VALUES('hashsize', 16777216)");
    m_insertDoc = prepare(m_db, "INSERT INTO docs(source, path, kind, title, url, byline, local_path, github_url, grp, "
                                "content, info, file_size, file_time) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    m_insertChunk = prepare(m_db, "INSERT INTO chunks(doc, title, line_start, line_end, length, body) "
                                  "VALUES(?,?,?,?,?,?)");
    m_insertTerms = prepare(m_db, "INSERT INTO chunk_terms(rowid, terms) VALUES(?,?)");
    refreshTotal();
}

Index::~Index()
{
    m_all.clear();
    close();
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
    sqlite3_exec(r->db, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
    r->match = prepare(r->db, "SELECT rowid FROM chunk_terms WHERE chunk_terms MATCH ?1 LIMIT ?2");
    r->byId = prepare(r->db, kRowSql);
    r->df = prepare(r->db, "SELECT df FROM terms WHERE term = ?1");
    r->length = prepare(r->db, "SELECT value FROM meta WHERE key = 'length'");
    r->begin = prepare(r->db, "BEGIN");
    r->end = prepare(r->db, "COMMIT");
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
    const Snapshot snapshot(r->begin, r->end);
    std::unordered_map<std::string, long long> dfs;
    auto dfOf = [&](const std::string& t) {
        const auto it = dfs.find(t);
        if (it != dfs.end())
            return it->second;
        long long df = 0;
        sqlite3_reset(r->df);
        bindText(r->df, 1, t);
        if (sqlite3_step(r->df) == SQLITE_ROW)
            df = sqlite3_column_int64(r->df, 0);
        sqlite3_reset(r->df); // an unfinished statement would pin an old snapshot
        dfs[t] = df;
        return df;
    };
    struct Term {
        std::string text;
        long long df = 0;
        double idf = 0;
        double weight = 0;
        bool context = false;
    };
    std::vector<Term> qt;
    double presentIdf = 0;
    int presentCount = 0;
    for (const auto& t : terms) {
        Term term{t};
        term.df = dfOf(t);
        term.idf = std::log(1.0 + (double(total) - double(term.df) + 0.5) / (double(term.df) + 0.5));
        term.context = fromContext.count(t) > 0;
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
    for (auto& t : qt) {
        t.weight = t.df > 0 ? t.idf : 0.5 * averageIdf;
        // Of the talk, only the words some passage holds can name a topic (speaker labels
        // and filler are in none).
        if (!t.context)
            weightTotal += t.weight;
        else if (t.df > 0)
            contextTotal += t.weight;
    }

    // 1. Candidates. Each probe asks the terms table for a capped number of passages in
    // storage order, so none of them ranks every match; together they gather the passages
    // that can come first: the whole question word for word, every term of it, its terms
    // in a title, its rarest terms, fewer of its terms, its terms beside the talk's.
    std::vector<const Term*> own, context; // present, rarest first
    for (const auto& t : qt)
        if (t.df > 0)
            (t.context ? context : own).push_back(&t);
    const auto rarer = [](const Term* a, const Term* b) { return a->df < b->df; };
    std::sort(own.begin(), own.end(), rarer);
    std::sort(context.begin(), context.end(), rarer);
    std::vector<long long> candidates;
    std::unordered_set<long long> pooled;
    auto probe = [&](const std::string& expr, long long limit, const std::function<void(long long)>& each) {
        sqlite3_reset(r->match);
        bindText(r->match, 1, expr);
        sqlite3_bind_int64(r->match, 2, limit);
        int rc;
        while ((rc = sqlite3_step(r->match)) == SQLITE_ROW)
            each(sqlite3_column_int64(r->match, 0));
        sqlite3_reset(r->match);
        check(rc, r->db, "search");
    };
    auto gather = [&](const std::string& expr, long long limit) {
        long long found = 0;
        probe(expr, limit, [&](long long id) {
            ++found;
            if (pooled.insert(id).second)
                candidates.push_back(id);
        });
        return found;
    };
    auto all = [](const std::vector<const Term*>& ts, size_t n) {
        std::string e;
        for (size_t i = 0; i < ts.size() && i < n; ++i)
            e += (e.empty() ? "" : " AND ") + quote(ts[i]->text);
        return e;
    };
    {
        // A passage that holds the question word for word (a quoted phrase, a line pasted
        // from a document) holds every pair of neighbouring words of it: the rarest pairs
        // find it. A question without such pairs looks for every one of its terms, when
        // one of them is rare enough to make that quick.
        std::vector<std::pair<long long, std::string>> pairs;
        bool held = true;
        text::forEachWordPair(query, [&](std::string_view t) {
            if (!held || pairs.size() >= kPairsCounted ||
                std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.second == t; }))
                return;
            // Only the rarest few are used: a count up to a small limit tells them.
            long long df = 0;
            probe(quote(std::string(t)), kPairCountLimit, [&](long long) { ++df; });
            held = df > 0;
            pairs.push_back({df, std::string(t)});
        });
        std::vector<std::string> every;
        if (!pairs.empty()) {
            std::sort(pairs.begin(), pairs.end());
            for (size_t i = 0; i < pairs.size() && i < 3; ++i)
                every.push_back(pairs[i].second);
        } else {
            auto seq = text::indexTerms(query);
            std::sort(seq.begin(), seq.end());
            seq.erase(std::unique(seq.begin(), seq.end()), seq.end());
            long long rarest = total;
            for (const auto& t : seq)
                rarest = std::min(rarest, dfOf(t));
            held = seq.size() >= 3 && rarest > 0 && rarest <= std::max(kRarePostings, total / 10);
            std::sort(seq.begin(), seq.end(), [&](const auto& x, const auto& y) { return dfOf(x) < dfOf(y); });
            for (size_t i = 0; i < seq.size() && i < 24; ++i)
                every.push_back(seq[i]);
        }
        if (held) {
            std::string e;
            for (const auto& t : every)
                e += (e.empty() ? "" : " AND ") + quote(t);
            gather(e, kPhraseLimit);
        }
    }
    {
        // The rarest terms are read whole, term by term, while the postings stay few: every
        // passage of the rarest term of the question when it has few, then those holding
        // most of their weight.
        std::vector<const Term*> rare = own;
        rare.insert(rare.end(), context.begin(), context.end());
        std::stable_sort(rare.begin(), rare.end(), rarer);
        std::unordered_map<long long, double> weightOf;
        long long budget = kRarePostings;
        const Term* rarestOwn = own.empty() ? nullptr : own.front();
        for (const Term* t : rare) {
            if (t->df > budget)
                break;
            budget -= t->df;
            const double w = t->context ? 0.5 * t->weight : t->weight;
            const bool whole = t == rarestOwn && t->df <= long(kRareCandidates);
            probe(quote(t->text), t->df + 1, [&](long long id) {
                weightOf[id] += w;
                if (whole && pooled.insert(id).second)
                    candidates.push_back(id);
            });
        }
        std::vector<std::pair<long long, double>> ranked(weightOf.begin(), weightOf.end());
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        size_t taken = 0;
        for (const auto& [id, w] : ranked) {
            if (taken >= kRareCandidates)
                break;
            if (pooled.insert(id).second) {
                candidates.push_back(id);
                ++taken;
            }
        }
    }
    // Every probe below asks for passages that hold the rarest term; when it has few, they
    // are all in already.
    if (!own.empty() && own.front()->df > long(kRareCandidates)) {
        const long long everyTerm = gather(all(own, kAndTerms), kEveryTermLimit);
        std::string titled;
        for (size_t i = 0; i < own.size() && i < 3; ++i)
            titled += (titled.empty() ? "" : " AND ") + quote(titleKey(own[i]->text));
        gather(titled, kTitleLimit);
        if (own.size() >= 3 && everyTerm < kEveryTermLimit) {
            // No passage or few hold every term: those holding all but the most common ones.
            std::vector<const Term*> fewer(own.begin(), own.begin() + long(std::min(own.size(), kAndTerms)));
            for (int drop = 0; drop < 2 && fewer.size() > 2; ++drop) {
                fewer.pop_back();
                gather(all(fewer, kAndTerms), kFewerTermsLimit);
            }
        }
        if (own.size() == 1) {
            // A terse question: its term beside each of the talk's rarest terms.
            for (size_t i = 0; i < context.size() && i < 3; ++i)
                gather(all({own[0], context[i]}, 2), kContextLimit);
        }
    } else if (own.empty()) {
        // Nothing of the question is indexed: the talk's rarest terms alone.
        for (size_t i = 0; i < context.size() && i < 3; ++i)
            gather(quote(context[i]->text), kContextLimit);
    }
    // 2. Scores: how much of the question, weighted by rarity, a candidate covers; its
    // title; the question word for word; BM25 orders what is otherwise equal.
    const double averageLength = [&] {
        sqlite3_reset(r->length);
        const long long sum = sqlite3_step(r->length) == SQLITE_ROW ? sqlite3_column_int64(r->length, 0) : 0;
        sqlite3_reset(r->length);
        return sum > 0 ? double(sum) / double(total) : 1.0;
    }();
    std::unordered_map<std::string, size_t, text::TermHash, std::equal_to<>> termIndex;
    for (size_t i = 0; i < qt.size(); ++i)
        termIndex[qt[i].text] = i;
    const std::string phrase = normalizedPhrase(query);
    std::vector<Hit> scored;
    std::vector<int> bodyTf(qt.size()), titleTf(qt.size());
    for (long long id : candidates) {
        sqlite3_reset(r->byId);
        sqlite3_bind_int64(r->byId, 1, id);
        if (sqlite3_step(r->byId) != SQLITE_ROW) {
            sqlite3_reset(r->byId);
            continue;
        }
        // What scoring needs; the rest of the row is read for the passages shown.
        Hit h;
        h.chunk.id = id;
        h.chunk.title = col(r->byId, 4);
        h.chunk.path = col(r->byId, 3);
        h.chunk.text = unpackColumn(r->byId, 12);
        const double length = double(sqlite3_column_int64(r->byId, 13));
        sqlite3_reset(r->byId);
        std::fill(bodyTf.begin(), bodyTf.end(), 0);
        std::fill(titleTf.begin(), titleTf.end(), 0);
        auto tally = [&termIndex](std::vector<int>* tf) {
            return [&termIndex, tf](std::string_view t) {
                if (const auto it = termIndex.find(t); it != termIndex.end())
                    ++(*tf)[it->second];
            };
        };
        text::forEachTerm(h.chunk.text, tally(&bodyTf));
        text::forEachTerm(h.chunk.title, tally(&titleTf));
        text::forEachTerm(h.chunk.path, tally(&titleTf));
        double covered = 0, titleCovered = 0, contextCovered = 0, bm25 = 0;
        for (size_t i = 0; i < qt.size(); ++i) {
            const Term& t = qt[i];
            const bool held = bodyTf[i] > 0 || titleTf[i] > 0;
            if (held && t.df > 0) {
                // A title word counts four times.
                const double tf = double(bodyTf[i] + 4 * titleTf[i]);
                bm25 += t.idf * tf * 2.2 / (tf + 1.2 * (0.25 + 0.75 * length / averageLength));
            }
            if (t.context) {
                if (held)
                    contextCovered += t.weight;
                continue;
            }
            if (held)
                covered += t.weight;
            if (titleTf[i] > 0)
                titleCovered += t.weight;
        }
        double score = weightTotal > 0 ? 0.8 * covered / weightTotal + 0.1 * titleCovered / weightTotal : 0;
        h.topic = contextTotal > 0 ? contextCovered / contextTotal : 0;
        if (phrase.size() >= 8 && text::lowerAscii(h.chunk.text).find(phrase) != std::string::npos)
            score += 0.2;
        h.score = std::min(1.0, score);
        h.rank = -bm25;
        if (covered > 0 || contextCovered > 0)
            scored.push_back(std::move(h));
    }
    // The talk's topic weighs in the order, as much as a title that names the question.
    std::stable_sort(scored.begin(), scored.end(), [](const Hit& a, const Hit& b) {
        const double x = a.score + 0.15 * a.topic, y = b.score + 0.15 * b.topic;
        if (std::abs(x - y) > 1e-9)
            return x > y;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.chunk.id < b.chunk.id;
    });

    std::map<std::string, int> perPath;
    for (auto& h : scored) {
        if (int(out.size()) >= options.limit)
            break;
        if (++perPath[h.chunk.path] > options.perPath)
            continue;
        sqlite3_reset(r->byId);
        sqlite3_bind_int64(r->byId, 1, h.chunk.id);
        if (sqlite3_step(r->byId) == SQLITE_ROW)
            h.chunk = readRow(r->byId);
        sqlite3_reset(r->byId);
        // The snippet: the lines of the passage that hold most of the question.
        const auto ls = text::lines(h.chunk.text);
        std::vector<double> lineWeight(ls.size(), 0.0);
        for (size_t i = 0; i < ls.size(); ++i) {
            std::unordered_set<size_t> seen;
            text::forEachTerm(ls[i], [&](std::string_view t) {
                if (const auto it = termIndex.find(t); it != termIndex.end() && seen.insert(it->second).second)
                    lineWeight[i] += qt[it->second].weight;
            });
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
    const Snapshot snapshot(r->begin, r->end);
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
    Statement st(r->db, "SELECT count(*) FROM chunks WHERE doc IN (SELECT id FROM docs WHERE source = ?1)");
    bindText(st, 1, source);
    return st.row() ? sqlite3_column_int64(st, 0) : 0;
}

long long Index::countItems(const std::string& source) const
{
    Lease r(*this);
    Statement st(r->db, "SELECT count(DISTINCT path) FROM docs WHERE source = ?1");
    bindText(st, 1, source);
    return st.row() ? sqlite3_column_int64(st, 0) : 0;
}

std::map<std::string, long long> Index::countGroups(const std::string& source) const
{
    std::map<std::string, long long> out;
    Lease r(*this);
    Statement st(r->db, "SELECT grp, count(DISTINCT path) FROM docs WHERE source = ?1 GROUP BY grp");
    bindText(st, 1, source);
    while (st.row())
        out[col(st, 0)] = sqlite3_column_int64(st, 1);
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

void Index::tidy()
{
    std::lock_guard lock(m_writeMutex);
    // Readers may still hold the log; then it is only emptied, not cut, and that is fine.
    sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

} // namespace velmo::engine
