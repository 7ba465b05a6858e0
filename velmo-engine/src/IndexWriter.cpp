// The writing side of the index: one transaction per writer, documents brought in line
// one by one, their passages prepared on worker threads.
#include "Index.h"

#include "Chunker.h"
#include "IndexStore.h"
#include "Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

namespace velmo::engine {

using namespace store;

namespace {

// Documents handed over and not yet written: bounds the memory a large refresh takes.
constexpr size_t kInFlight = 256;
// Distinct terms counted in memory before the counts go to the terms table.
constexpr size_t kCountedTerms = 400000;

// A file's size and time in two parameters from i on; both empty for a document that is
// no file.
void bindStamp(sqlite3_stmt* st, int i, const Doc& doc)
{
    // A negative size marks a document that is no file. Sync reads the NULL back as -1, so the two
    // sides compare equal.
    if (doc.fileSize < 0) {
        sqlite3_bind_null(st, i);
        sqlite3_bind_null(st, i + 1);
    } else {
        sqlite3_bind_int64(st, i, doc.fileSize);
        sqlite3_bind_int64(st, i + 1, doc.fileTime);
    }
}

} // namespace

// How many passages hold each term, and their length, as changed by this writer and not
// yet in the table.
struct Index::Writer::Counts {
    // A worker adds its passages while the writer's thread measures, flushes or clears the same
    // counts, so each access to a worker's counts takes this lock.
    std::mutex mutex;
    std::unordered_map<std::string, long long, text::TermHash, std::equal_to<>> df;
    long long length = 0;

    // Called with +1 for a passage prepared and -1 for one dropped. A term occurring five times in
    // a passage moves df by one, but the length by five.
    void add(const PassageTerms& p, int sign)
    {
        std::lock_guard lock(mutex);
        for (const auto& t : p.distinct()) {
            if (const auto it = df.find(t); it != df.end())
                it->second += sign;
            else
                df.emplace(std::string(t), sign);
        }
        length += sign * p.length();
    }
    size_t size()
    {
        std::lock_guard lock(mutex);
        return df.size();
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        df.clear();
        length = 0;
    }
};

// A document cut into passages with their terms and stored texts, ready to be written.
struct Index::Writer::Prepared {
    struct Passage {
        std::string title;
        int lineStart, lineEnd;
        std::string body; // packed
        PassageTerms terms;
    };
    Doc doc;
    long long content = 0, info = 0;
    std::vector<Passage> passages;
    // Set by the worker when preparing fails; write throws it again on the writer's thread.
    std::exception_ptr error;
    bool ready = false; // under the preparation's mutex

    void run(Counts& counts)
    {
        for (Piece& piece : chunkDoc(doc)) {
            passages.push_back({piece.title, piece.lineStart, piece.lineEnd, pack(piece.text),
                                PassageTerms(piece.title, doc.path, piece.text)});
            // Counted before the passage is in the database. Both end in the same transaction,
            // because commit writes out the queue before its last flush.
            counts.add(passages.back().terms, +1);
        }
        // The passages now hold the text in packed form, and write needs only the other fields.
        // Freeing it here keeps the documents waiting in the queue small.
        doc.text.clear();
        doc.text.shrink_to_fit();
    }
};

// Worker threads that prepare documents; the writer takes them back in the order given.
class Index::Writer::Preparation {
public:
    Preparation()
    {
        // Half the cores, between one and four: 1 core gives 1 thread, 6 give 3, 16 give 4. An
        // unknown core count is reported as 0 and taken as 1.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned n = std::clamp(cores / 2, 1u, 4u);
        for (unsigned i = 0; i < n; ++i)
            m_counts.push_back(std::make_unique<Counts>());
        // Started only once all the counts exist: each thread looks up its own entry in m_counts,
        // which must not grow meanwhile.
        for (unsigned i = 0; i < n; ++i)
            m_threads.emplace_back([this, i] { run(*m_counts[i]); });
    }
    ~Preparation()
    {
        {
            // Workers finish the document in hand and leave the rest of m_todo undone. They use
            // this object's members, so they are joined before those go away.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    void submit(std::shared_ptr<Prepared> p)
    {
        {
            std::lock_guard lock(m_mutex);
            // The same document enters both queues: workers take from m_todo as they become free,
            // while m_order keeps the order of submission for take.
            m_todo.push_back(p);
            m_order.push_back(std::move(p));
        }
        m_work.notify_one();
    }
    // The oldest document handed over, once prepared; none when nothing is handed over or,
    // without wait, when it is not ready yet.
    std::shared_ptr<Prepared> take(bool wait)
    {
        std::unique_lock lock(m_mutex);
        if (m_order.empty())
            return nullptr;
        if (!m_order.front()->ready) {
            if (!wait)
                return nullptr;
            // Waits for the front document in particular; later ones may be ready sooner but stay
            // queued. The front cannot change during the wait as long as one thread does the
            // taking.
            m_ready.wait(lock, [this] { return m_order.front()->ready; });
        }
        auto p = std::move(m_order.front());
        m_order.pop_front();
        return p;
    }
    size_t pending()
    {
        std::lock_guard lock(m_mutex);
        return m_order.size();
    }
    // The counts of the passages prepared, one per thread (they add theirs as they go).
    const std::vector<std::unique_ptr<Counts>>& counts() const { return m_counts; }

private:
    void run(Counts& counts)
    {
        for (;;) {
            std::shared_ptr<Prepared> p;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [this] { return m_stopping || !m_todo.empty(); });
                // Stopping wins over remaining work, so an abandoned writer does not wait for the
                // whole queue.
                if (m_stopping)
                    return;
                p = std::move(m_todo.front());
                m_todo.pop_front();
            }
            // Runs without the lock, so that documents are prepared side by side. An exception
            // leaving the thread would end the process, so it is kept with the document, which
            // still becomes ready; otherwise take would wait for it forever.
            try {
                p->run(counts);
            } catch (...) {
                p->error = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                // Setting this under the mutex also makes the passages and the error written
                // before it visible to the thread that takes the document.
                p->ready = true;
            }
            m_ready.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work, m_ready;
    std::deque<std::shared_ptr<Prepared>> m_todo;  // not started
    std::deque<std::shared_ptr<Prepared>> m_order; // handed over, not taken back
    bool m_stopping = false;
    std::vector<std::unique_ptr<Counts>> m_counts;
    std::vector<std::thread> m_threads;
};

Index::Writer::Writer(Index& index)
    : m_index(index), m_lock(index.m_writeMutex), m_dropped(std::make_unique<Counts>())
{
    // A negative size is in KiB, so this is 64 MiB of page cache for the large transaction.
    m_index.exec("PRAGMA cache_size=-65536");
    // Takes SQLite's write lock at once, so that another connection's writing shows up here and
    // not halfway through the changes.
    m_index.exec("BEGIN IMMEDIATE");
}

Index::Writer::~Writer()
{
    // A writer that goes away without a successful commit leaves the database as it found it. The
    // calls here ignore their results, since a destructor must not throw.
    if (!m_done)
        sqlite3_exec(m_index.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The large cache only serves the writing.
    sqlite3_exec(m_index.m_db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
    sqlite3_db_release_memory(m_index.m_db);
}

void Index::Writer::submit(Doc doc, long long content, long long info)
{
    // The threads start with the first document; a writer that only drops never starts them.
    if (!m_preparation)
        m_preparation = std::make_unique<Preparation>();
    auto p = std::make_shared<Prepared>();
    p->doc = std::move(doc);
    p->content = content;
    p->info = info;
    m_preparation->submit(std::move(p));
    // Writes whatever is ready at the front without waiting. Only when more than kInFlight
    // documents are still queued does the caller wait, which slows a fast producer down to the
    // pace of the workers.
    settle(false);
    while (m_preparation->pending() > kInFlight)
        write(*m_preparation->take(true));
}

void Index::Writer::settle(bool all)
{
    if (!m_preparation)
        return;
    // With all, waits until the queue is empty; without it, stops at the first document not yet
    // ready, even if later ones are. The workers never touch SQLite: the rows are written here, on
    // the caller's thread.
    while (auto p = m_preparation->take(all))
        write(*p);
}

void Index::Writer::write(Prepared& p)
{
    if (p.error)
        std::rethrow_exception(p.error);
    sqlite3* db = m_index.m_db;
    sqlite3_stmt* st = m_index.m_insertDoc;
    // The statement is kept from one document to the next, and SQLite refuses new bindings on one
    // that was stepped and not reset.
    sqlite3_reset(st);
    int i = 0;
    const Doc& doc = p.doc;
    for (const std::string* v : {&doc.source, &doc.path, &doc.kind, &doc.title, &doc.url, &doc.byline, &doc.localPath,
                                 &doc.githubUrl, &doc.group})
        bindText(st, ++i, *v);
    sqlite3_bind_int64(st, ++i, p.content);
    sqlite3_bind_int64(st, ++i, p.info);
    // The nine texts took parameters 1 to 9 and the digests 10 and 11; the stamp fills 12 and 13.
    bindStamp(st, ++i, doc);
    check(sqlite3_step(st), db, "insert document");
    // Read before the passages go in, since each insert changes the last row id.
    const long long docId = sqlite3_last_insert_rowid(db);
    for (const auto& passage : p.passages) {
        st = m_index.m_insertChunk;
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, docId);
        bindText(st, 2, passage.title);
        sqlite3_bind_int(st, 3, passage.lineStart);
        sqlite3_bind_int(st, 4, passage.lineEnd);
        sqlite3_bind_int64(st, 5, passage.terms.length());
        // Bound without a copy: the packed body belongs to p, which outlives the step that reads
        // it.
        sqlite3_bind_blob(st, 6, passage.body.data(), int(passage.body.size()), SQLITE_STATIC);
        check(sqlite3_step(st), db, "insert passage");
        st = m_index.m_insertTerms;
        sqlite3_reset(st);
        // The passage's id becomes the rowid of its terms, the only tie between chunk_terms and
        // chunks. It must be read right after the passage is inserted; dropDocs deletes the terms
        // by the same id.
        sqlite3_bind_int64(st, 1, sqlite3_last_insert_rowid(db));
        const std::string& terms = passage.terms.column();
        bindText(st, 2, terms);
        check(sqlite3_step(st), db, "insert terms");
        ++m_written;
    }
    // Bounded memory on a large refresh: the counts go to the table as they pile up.
    if (m_preparation && ++m_sinceCheck >= 1000) {
        // Reached once per 1000 documents, as measuring takes every worker's lock. A term counted
        // by two workers is counted twice here, so the sum is an upper bound on the distinct
        // terms.
        m_sinceCheck = 0;
        size_t counted = 0;
        for (const auto& c : m_preparation->counts())
            counted += c->size();
        if (counted > kCountedTerms)
            flushCounts();
    }
}

void Index::Writer::flushCounts()
{
    // Moves the pending counts into terms and meta, inside the writer's transaction. It may run at
    // any point of the writing: the counts can already include passages still queued, which commit
    // writes before it ends the transaction.
    sqlite3* db = m_index.m_db;
    Statement add(db, "INSERT INTO terms(term, df) VALUES(?1, ?2) ON CONFLICT(term) DO UPDATE SET df = df + excluded.df");
    Statement sub(db, "UPDATE terms SET df = df + ?2 WHERE term = ?1");
    Statement gone(db, "DELETE FROM terms WHERE term = ?1 AND df <= 0");
    Statement len(db, "UPDATE meta SET value = value + ?1 WHERE key = 'length'");
    auto apply = [&](Counts& c) {
        // Held through the writes, so a worker that wants to add to these counts waits. The views
        // in sorted point at the map's keys, which must stay put until the loop is over.
        std::lock_guard lock(c.mutex);
        // In the table's order: the writes then walk its pages once.
        std::vector<std::pair<std::string_view, long long>> sorted(c.df.begin(), c.df.end());
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [term, delta] : sorted) {
            // The changes cancelled out, as when a dropped passage's term was in another dropped
            // set and added back; the table is already right.
            if (delta == 0)
                continue;
            sqlite3_stmt* st = delta > 0 ? add : sub;
            sqlite3_reset(st);
            bindText(st, 1, term);
            sqlite3_bind_int64(st, 2, delta);
            check(sqlite3_step(st), db, "count terms");
            // A term no passage holds any more leaves the table: 5 with a change of -5 becomes 0
            // and its row is deleted.
            if (delta < 0) {
                sqlite3_reset(gone);
                bindText(gone, 1, term);
                check(sqlite3_step(gone), db, "count terms");
            }
        }
        // Emptied once its changes are in the table; counted again at the next flush, they would
        // be doubled.
        c.df.clear();
        if (c.length != 0) {
            sqlite3_reset(len);
            sqlite3_bind_int64(len, 1, c.length);
            check(sqlite3_step(len), db, "count terms");
            c.length = 0;
        }
    };
    // What was added goes first: a passage added and dropped by this writer is counted
    // before it is taken away.
    if (m_preparation)
        for (const auto& c : m_preparation->counts())
            apply(*c);
    // In the other order, a term new to the table would go wrong: the -1 would find no row to
    // update, and the +1 after it would leave a count of 1 for a passage that is gone.
    apply(*m_dropped);
}

void Index::Writer::dropDocs(const std::vector<long long>& docIds)
{
    sqlite3* db = m_index.m_db;
    // The path comes from docs and is part of the terms, so a document's row must still be there
    // while its passages are read.
    Statement rows(db, "SELECT c.id, c.title, d.path, c.body FROM chunks c JOIN docs d ON d.id = c.doc WHERE c.doc = ?1");
    Statement del(db, "INSERT INTO chunk_terms(chunk_terms, rowid, terms) VALUES('delete', ?1, ?2)");
    Statement chunks(db, "DELETE FROM chunks WHERE doc = ?1");
    Statement docs(db, "DELETE FROM docs WHERE id = ?1");
    for (long long doc : docIds) {
        sqlite3_reset(rows);
        sqlite3_bind_int64(rows, 1, doc);
        while (rows.row()) {
            // The terms table keeps no copy of its text: deleting needs the terms again.
            const PassageTerms p(col(rows, 1), col(rows, 2), unpackColumn(rows, 3));
            // FTS5 trusts the terms given here to be those inserted for this rowid; others would
            // leave stale entries behind. A change in how PassageTerms makes its column therefore
            // affects passages already stored, not only new ones.
            sqlite3_reset(del);
            sqlite3_bind_int64(del, 1, sqlite3_column_int64(rows, 0));
            const std::string& terms = p.column();
            bindText(del, 2, terms);
            check(sqlite3_step(del), db, "drop terms");
            m_dropped->add(p, -1);
            // Read without the lock, as m_dropped is not shared with the workers. Dropping a large
            // source thus keeps its counts bounded too.
            if (m_dropped->df.size() > kCountedTerms)
                flushCounts();
        }
        // Runs after the last passage has been read, so nothing is deleted under the open query.
        for (sqlite3_stmt* st : {(sqlite3_stmt*)chunks, (sqlite3_stmt*)docs}) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, doc);
            check(sqlite3_step(st), db, "drop passages");
        }
    }
}

void Index::Writer::dropWhere(const std::string& where, const std::vector<std::string>& args)
{
    // Documents still queued have no rows yet; they are written first so that the condition can
    // match them. where is SQL text with ?1, ?2 and so on, filled from args in order.
    settle(true);
    sqlite3* db = m_index.m_db;
    // When nothing else is indexed, clearing the terms table at once is much cheaper.
    {
        Statement others(db, "SELECT count(*) FROM docs WHERE NOT (" + where + ")");
        bindTexts(others, args);
        if (others.row() && sqlite3_column_int64(others, 0) == 0) {
            dropAll();
            return;
        }
    }
    // The ids are collected before anything is deleted, so the query does not walk a table that is
    // changing under it.
    std::vector<long long> ids;
    {
        Statement st(db, "SELECT id FROM docs WHERE " + where);
        bindTexts(st, args);
        while (st.row())
            ids.push_back(sqlite3_column_int64(st, 0));
    }
    dropDocs(ids);
}

void Index::Writer::dropSource(const std::string& source) { dropWhere("source = ?1", {source}); }

void Index::Writer::dropGroup(const std::string& source, const std::string& group)
{
    dropWhere("source = ?1 AND grp = ?2", {source, group});
}

void Index::Writer::dropAll()
{
    // Otherwise queued documents would be written after the clearing and survive it. It also
    // leaves the workers with nothing to count while their counts are cleared below.
    settle(true);
    // The FTS5 command that empties a table without content of its own, with no need for the old
    // terms.
    m_index.exec("INSERT INTO chunk_terms(chunk_terms) VALUES('delete-all')");
    m_index.exec("DELETE FROM chunks");
    m_index.exec("DELETE FROM docs");
    m_index.exec("DELETE FROM terms");
    // Set to zero and not deleted, because flushCounts only updates this row.
    m_index.exec("UPDATE meta SET value = 0 WHERE key = 'length'");
    // These counts speak of passages just deleted; a later flush would bring them back into the
    // emptied terms table.
    if (m_preparation)
        for (const auto& c : m_preparation->counts())
            c->clear();
    m_dropped->clear();
}

void Index::Writer::add(Doc doc)
{
    // Taken before the document is moved away. Nothing looks for a stored document of the same
    // path: adding one twice gives two rows, whereas Sync replaces.
    const long long content = contentDigest(doc), info = infoDigest(doc);
    submit(std::move(doc), content, info);
}

Index::Writer::Sync Index::Writer::sync(const std::string& source) { return Sync(*this, source); }

Index::Writer::Sync::Sync(Writer& writer, std::string source) : m_writer(writer), m_source(std::move(source))
{
    // Documents this writer queued earlier must have rows to be found below; missed here, they
    // would be taken for new ones.
    m_writer.settle(true);
    Statement st(m_writer.m_index.m_db, "SELECT id, path, content, info, file_size, file_time FROM docs WHERE source = ?1");
    bindText(st, 1, m_source);
    while (st.row()) {
        const bool stamped = sqlite3_column_type(st, 4) != SQLITE_NULL;
        // A list per path, since several documents of a source may share one. The -1 for a missing
        // stamp matches what put compares for documents that are no file.
        m_stored[col(st, 1)].push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 2),
                                        sqlite3_column_int64(st, 3), stamped ? sqlite3_column_int64(st, 4) : -1,
                                        stamped ? sqlite3_column_int64(st, 5) : 0});
    }
}

bool Index::Writer::Sync::holds(const std::string& path, long long size, long long time) const
{
    // Tells whether a file may be put unread. A path already put in this sync is refused, because
    // its stored document has been dealt with.
    if (size < 0 || m_seen.count(path))
        return false;
    const auto it = m_stored.find(path);
    return it != m_stored.end() && it->second.size() == 1 && it->second[0].size == size && it->second[0].time == time;
}

void Index::Writer::Sync::put(Doc doc)
{
    if (doc.source != m_source)
        throw IndexError("document of " + doc.source + " handed to the update of " + m_source);
    // An unread document brings no text to make passages from, so it is accepted only where the
    // stored ones can stay.
    if (doc.unread && !holds(doc.path, doc.fileSize, doc.fileTime))
        throw IndexError("unread document " + doc.path + " is not held as it is");
    // The 0 is never stored: holds has shown a path not yet seen with exactly one stored document,
    // so an unread document ends in the kept branch below.
    const long long content = doc.unread ? 0 : contentDigest(doc);
    const long long info = infoDigest(doc);
    if (m_seen.insert(doc.path).second) {
        const auto it = m_stored.find(doc.path);
        if (it == m_stored.end()) {
            // Three cases for a path's first document: nothing stored makes it added; one stored
            // document with equal content is kept; anything else is changed. Several documents
            // stored under one path are always replaced, even when their content is the same.
            ++m_counts.added;
        } else if (it->second.size() == 1 && (doc.unread || it->second[0].content == content)) {
            const Stored& held = it->second[0];
            // Times are compared for files only; a document without a stamp was read back with
            // time 0, whatever its fileTime says.
            if (held.info != info || held.size != doc.fileSize || (doc.fileSize >= 0 && held.time != doc.fileTime)) {
                Statement st(m_writer.m_index.m_db, "UPDATE docs SET kind = ?1, url = ?2, byline = ?3, local_path = ?4, "
                                                    "github_url = ?5, grp = ?6, info = ?7, file_size = ?8, "
                                                    "file_time = ?9 WHERE id = ?10");
                int i = 0;
                for (const std::string* v : {&doc.kind, &doc.url, &doc.byline, &doc.localPath, &doc.githubUrl, &doc.group})
                    bindText(st, ++i, *v);
                // The six texts took parameters 1 to 6. The passages, their terms and the content
                // digest stay untouched, which is what makes an unchanged document cheap.
                sqlite3_bind_int64(st, 7, info);
                bindStamp(st, 8, doc);
                sqlite3_bind_int64(st, 10, held.id);
                st.row();
            }
            // What is still in m_stored at finish counts as gone from the source, so each path
            // handled leaves it.
            m_stored.erase(it);
            ++m_counts.kept;
            return;
        } else {
            std::vector<long long> ids;
            for (const auto& s : it->second)
                ids.push_back(s.id);
            m_writer.dropDocs(ids);
            m_stored.erase(it);
            ++m_counts.changed;
        }
    } else {
        // With two documents stored under one path and both put again, the first put drops both
        // and counts one change, and the second counts as added.
        ++m_counts.added; // another document under the same path
    }
    m_writer.submit(std::move(doc), content, info);
}

void Index::Writer::Sync::finish()
{
    m_writer.settle(true);
    std::vector<long long> ids;
    // The paths never put are those the source no longer has. Without finish they stay in the
    // index. removed counts paths: two documents under one path add 1.
    for (const auto& [path, stored] : m_stored) {
        for (const auto& s : stored)
            ids.push_back(s.id);
        ++m_counts.removed;
    }
    m_writer.dropDocs(ids);
    // A second finish then finds nothing to drop.
    m_stored.clear();
}

void Index::Writer::commit()
{
    // The order matters: the queued documents are written, then the counts, then the transaction
    // ends with passages and counts in agreement.
    settle(true);
    flushCounts();
    m_index.exec("COMMIT");
    // Set only once COMMIT has gone through; if it throws, the destructor still rolls back.
    m_done = true;
    m_index.refreshTotal();
}

} // namespace velmo::engine
