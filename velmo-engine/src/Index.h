#pragma once

#include "Doc.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
    double rank = 0;    // BM25 of the question's terms, negated (lower is better)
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

// The passages of one corpus in an SQLite file: a table of documents with their origin
// and a digest of their content, a table of their passages (text deflated) with line
// ranges, an FTS5 table of which passages hold a term (see store::PassageTerms) and a
// table of how many passages hold each term. Readers use a pool of connections and see
// the last committed state while a writer works (WAL).
//
// A search never ranks every passage that shares a term with the question: a few capped
// probes of the terms table (the question's word pairs, its rarest terms, every term, its
// terms in a title, fewer terms) gather at most a few hundred candidates, and only those
// are scored.
class Index {
public:
    explicit Index(std::string file);
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    // One write transaction; nothing is visible to readers before commit(). Documents are
    // cut into passages and their terms made on worker threads while this one writes.
    class Writer {
    public:
        explicit Writer(Index& index);
        ~Writer(); // rolls back when not committed
        void dropSource(const std::string& source);
        void dropGroup(const std::string& source, const std::string& group);
        void dropAll();
        // Adds the passages of one document.
        void add(Doc doc);

        // Brings one source in line with the complete list of its documents, handed over one
        // at a time: a document whose content is already indexed keeps its passages (and
        // their numbers), a changed one replaces only its own, and finish() removes the
        // documents that were not handed over. A file the index holds at the same size and
        // modification time need not be read: it is handed over unread (Doc::unread).
        class Sync {
        public:
            struct Counts {
                long long kept = 0, changed = 0, added = 0, removed = 0;
            };
            // Whether the index holds the file at this path with this size and time, not yet
            // handed over.
            bool holds(const std::string& path, long long size, long long time) const;
            void put(Doc doc);
            void finish();
            const Counts& counts() const { return m_counts; }

        private:
            friend class Writer;
            struct Stored {
                long long id;
                long long content, info;
                long long size, time; // size -1: no file, or stored before files had stamps
            };
            Sync(Writer& writer, std::string source);
            Writer& m_writer;
            std::string m_source;
            std::unordered_map<std::string, std::vector<Stored>> m_stored; // by path
            std::unordered_set<std::string> m_seen;
            Counts m_counts;
        };
        Sync sync(const std::string& source);

        // Passages written so far.
        long long written() const { return m_written; }
        // Makes every change of this writer visible at once.
        void commit();

    private:
        struct Counts;
        struct Prepared;
        class Preparation;
        void submit(Doc doc, long long content, long long info);
        // Writes the documents prepared so far; with all, waits for every one handed over.
        void settle(bool all);
        void write(Prepared& p);
        void dropWhere(const std::string& where, const std::vector<std::string>& args);
        void dropDocs(const std::vector<long long>& docIds);
        void flushCounts();
        Index& m_index;
        std::unique_lock<std::mutex> m_lock;
        std::unique_ptr<Counts> m_dropped; // the prepared passages count theirs themselves
        long long m_written = 0;
        int m_sinceCheck = 0;
        bool m_done = false;
        std::unique_ptr<Preparation> m_preparation; // last: its threads end first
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
    // After a refresh: moves the log into the file and gives the pages the refresh freed
    // back to the file system. (The terms table merges its segments as it is written; a
    // full merge costs more than it saves.)
    void tidy();
    const std::string& file() const { return m_file; }
    // The file held an index of an older layout, which was dropped.
    bool recreated() const { return m_recreated; }
    // The index could not be opened as it lay and was set aside for an empty one: why, and
    // what became of its files. Empty when it opened.
    const std::string& setAside() const { return m_setAside; }

private:
    struct Reader;
    class Lease;
    friend class Writer;

    Reader* acquire() const;
    void release(Reader* r) const;
    void open();
    void close();
    void refreshTotal();
    void exec(const char* sql);

    std::string m_file;
    sqlite3* m_db = nullptr; // the writer's connection
    std::mutex m_writeMutex;
    sqlite3_stmt* m_insertDoc = nullptr;
    sqlite3_stmt* m_insertChunk = nullptr;
    sqlite3_stmt* m_insertTerms = nullptr;
    mutable std::mutex m_poolMutex;
    mutable std::vector<Reader*> m_free;
    mutable std::vector<std::unique_ptr<Reader>> m_all;
    std::atomic<long long> m_total{0};
    bool m_recreated = false;
    std::string m_setAside;
};

} // namespace velmo::engine
