#pragma once

#include "Doc.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmo::engine {

struct ChunkRow {
    long long id = 0;
    std::string source, kind, path, title, url, byline, localPath, githubUrl, group, text;
    int lineStart = 1;
    int lineEnd = 1;
};

struct Hit {
    ChunkRow chunk;
    double score = 0;   // 0..1: how much of the question the passage covers
    double rank = 0;    // full-text rank (lower is better)
    double topic = 0;   // 0..1: how much of the talk before the question the passage covers
    int lineStart = 1;  // the lines the snippet shows
    int lineEnd = 1;
    std::string snippet;
};

struct SearchOptions {
    int limit = 5;
    int perPath = 2;                     // at most this many hits of one item
    std::vector<std::string> extraText;  // context that may add terms when the question has few
};

struct IndexError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The passages of one corpus in an SQLite file: a table of passages with their origin
// and line range, and an FTS5 table of their terms (see text::indexTerms). Readers use a
// pool of connections and see the last committed state while a writer works (WAL).
class Index {
public:
    explicit Index(std::string file);
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    // One write transaction; nothing is visible to readers before commit().
    class Writer {
    public:
        explicit Writer(Index& index);
        ~Writer(); // rolls back when not committed
        void dropSource(const std::string& source);
        void dropGroup(const std::string& source, const std::string& group);
        void dropAll();
        // Adds the passages of one document; returns how many.
        size_t add(const Doc& doc);
        // Makes every change of this writer visible at once.
        void commit();

    private:
        void dropWhere(const std::string& where, const std::vector<std::string>& args);
        Index& m_index;
        std::unique_lock<std::mutex> m_lock;
        bool m_done = false;
    };

    std::vector<Hit> search(const std::string& query, const SearchOptions& options) const;
    // Passages by number, in the order asked; unknown numbers are left out.
    std::vector<ChunkRow> chunks(const std::vector<long long>& ids) const;

    long long count() const { return m_total.load(); }
    long long countSource(const std::string& source) const;
    long long countItems(const std::string& source) const; // distinct paths
    std::map<std::string, long long> countGroups(const std::string& source) const;
    long long bytes() const;
    // Rewrites the file so that deleted passages are gone from the disk too.
    void compact();
    void optimize();
    const std::string& file() const { return m_file; }
    // The file held an index of an older layout, which was dropped.
    bool recreated() const { return m_recreated; }

private:
    struct Reader;
    class Lease;
    friend class Writer;

    Reader* acquire() const;
    void release(Reader* r) const;
    void refreshTotal();
    void exec(const char* sql);

    std::string m_file;
    sqlite3* m_db = nullptr; // the writer's connection
    std::mutex m_writeMutex;
    sqlite3_stmt* m_insertChunk = nullptr;
    sqlite3_stmt* m_insertTerms = nullptr;
    mutable std::mutex m_poolMutex;
    mutable std::vector<Reader*> m_free;
    mutable std::vector<std::unique_ptr<Reader>> m_all;
    std::atomic<long long> m_total{0};
    bool m_recreated = false;
};

} // namespace velmo::engine
