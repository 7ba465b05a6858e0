// Folding a meeting's journal into its record: the record comes out as applying the
// entries one by one to its lists gives it, in work that grows with the entries (times the
// logarithm of the record's length) and not with their square, which held the recovery
// for hours on a long journal.
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>

#include "archive/records/MeetingJournal.h"
#include "ArchiveTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

const QString kFoldId = QStringLiteral("20260301-090000");
const QDateTime kFoldStart = utc(2026, 3, 1, 9);

// One journal entry, as the test makes it and as the journal holds it.
struct Op {
    enum class Kind { line, drop, question, unheard, reason };
    Kind kind = Kind::line;
    TranscriptLine line;
    std::optional<QString> after;
    QString key;
    SavedQuestion question;
    AudioSpan span;
    std::optional<QString> reason;

    QByteArray entry() const {
        QJsonObject o;
        switch (kind) {
        case Kind::line:
            o = {{"line", line.toJson()}, {"after", after ? QJsonValue(*after) : QJsonValue(QJsonValue::Null)}};
            break;
        case Kind::drop: o = {{"drop", key}}; break;
        case Kind::question: o = {{"question", question.toJson()}}; break;
        case Kind::unheard: o = {{"unheard", span.toJson()}}; break;
        case Kind::reason:
            o = {{"unheardReason", reason ? QJsonValue(*reason) : QJsonValue(QJsonValue::Null)}};
            break;
        }
        return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    }

    // What the entry means, on the record's own lists: each entry walks them.
    void applyTo(SavedMeeting& m) const {
        switch (kind) {
        case Kind::line: {
            m.transcript.removeIf([&](const TranscriptLine& l) { return l.key == line.key; });
            if (!after) {
                m.transcript.prepend(line);
                return;
            }
            for (qsizetype i = 0; i < m.transcript.size(); ++i) {
                if (m.transcript.at(i).key == *after) {
                    m.transcript.insert(i + 1, line);
                    return;
                }
            }
            m.addLine(line);
            return;
        }
        case Kind::drop:
            m.transcript.removeIf([&](const TranscriptLine& l) { return l.key == key; });
            return;
        case Kind::question: m.setQuestion(question); return;
        case Kind::unheard:
            if (!m.unheard)
                m.unheard.emplace();
            if (!m.unheard->contains(span))
                m.unheard->append(span);
            return;
        case Kind::reason: m.unheardReason = reason; return;
        }
    }
};

TranscriptLine saidAt(const QString& key, qint64 second, const QString& text) {
    TranscriptLine l = line(key, kFoldStart.addSecs(second), text, QStringLiteral("v1"));
    return l;
}

SavedQuestion askedAt(const QString& id, qint64 second, const QString& text) {
    SavedQuestion q;
    q.id = id;
    q.question = text;
    q.at = kFoldStart.addSecs(second);
    return q;
}

Op lineOp(const TranscriptLine& l, std::optional<QString> after) {
    Op op;
    op.line = l;
    op.after = std::move(after);
    return op;
}

Op dropOp(const QString& key) {
    Op op;
    op.kind = Op::Kind::drop;
    op.key = key;
    return op;
}

Op questionOp(const SavedQuestion& q) {
    Op op;
    op.kind = Op::Kind::question;
    op.question = q;
    return op;
}

Op unheardOp(qint64 start, qint64 end) {
    Op op;
    op.kind = Op::Kind::unheard;
    op.span = AudioSpan{start, end};
    return op;
}

SavedMeeting runningRecord() {
    SavedMeeting m = meeting(kFoldId, kFoldStart);
    m.notes = SavedMeeting::Notes::waiting;
    return m;
}

QByteArray journalOf(const QList<Op>& ops) {
    QByteArray out = MeetingJournal::header(kFoldId);
    for (const Op& op : ops)
        out += op.entry();
    return out;
}

// How a random journal is drawn: how many keys its lines take (few: the same lines come
// back, rewritten, dropped, put after themselves), how far apart in time, and which kinds
// of entries it holds.
struct Draw {
    int keys = 10;
    int seconds = 30;
    int lines = 6;      // weights of the kinds
    int drops = 1;
    int questions = 2;
    int unheard = 1;
    int reasons = 0;
    int firstOdds = 10; // one line in this many goes first (no line before it)
    bool recordHasTwins = false;  // the record holds lines and questions of one key twice
};

QString drawKey(QRandomGenerator& rng, int keys, const char* prefix) {
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(rng.bounded(keys));
}

SavedMeeting drawRecord(QRandomGenerator& rng, const Draw& d) {
    SavedMeeting m = runningRecord();
    const int lines = rng.bounded(d.keys + 1);
    for (int i = 0; i < lines; ++i)
        m.transcript.append(saidAt(d.recordHasTwins ? drawKey(rng, d.keys, "e0:") : QStringLiteral("e0:%1").arg(i),
                                 rng.bounded(d.seconds), QStringLiteral("줄 %1").arg(i)));
    const int questions = rng.bounded(4);
    for (int i = 0; i < questions; ++i)
        m.questions.append(askedAt(d.recordHasTwins ? drawKey(rng, 3, "q") : QStringLiteral("q%1").arg(i),
                                 rng.bounded(d.seconds), QStringLiteral("질문 %1").arg(i)));
    if (rng.bounded(2))
        m.unheard = QList<AudioSpan>{AudioSpan{1000, 2000}};
    return m;
}

QList<Op> drawOps(QRandomGenerator& rng, const Draw& d, int count) {
    QList<Op> ops;
    const int total = d.lines + d.drops + d.questions + d.unheard + d.reasons;
    for (int i = 0; i < count; ++i) {
        int pick = rng.bounded(total);
        if ((pick -= d.lines) < 0) {
            const QString key = drawKey(rng, d.keys, "e0:");
            std::optional<QString> after;
            if (rng.bounded(d.firstOdds) != 0)
                after = rng.bounded(8) == 0 ? QStringLiteral("gone") : drawKey(rng, d.keys, "e0:");
            ops.append(lineOp(saidAt(key, rng.bounded(d.seconds), QStringLiteral("말 %1").arg(i)), after));
        } else if ((pick -= d.drops) < 0) {
            ops.append(dropOp(drawKey(rng, d.keys, "e0:")));
        } else if ((pick -= d.questions) < 0) {
            ops.append(questionOp(askedAt(drawKey(rng, 6, "q"), rng.bounded(d.seconds), QStringLiteral("물음 %1").arg(i))));
        } else if ((pick -= d.unheard) < 0) {
            const qint64 start = rng.bounded(5) * 1000;
            ops.append(unheardOp(start, start + 500));
        } else {
            Op op;
            op.kind = Op::Kind::reason;
            if (rng.bounded(3))
                op.reason = QStringLiteral("사유 %1").arg(i);
            ops.append(op);
        }
    }
    return ops;
}

// The priorities the fold's trees once drew for their nodes, one after another, from a
// fixed seed (splitmix64): a journal can put its entries in the order that keeps them
// sorted along the tree, which made it one long path.
QList<quint64> oldFixedPriorities(int count) {
    QList<quint64> out;
    out.reserve(count);
    quint64 seed = 0x5EC0DE5EC0DEULL;
    for (int i = 0; i < count; ++i) {
        quint64 z = (seed += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        out.append(z ^ (z >> 31));
    }
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(Draw)

class MeetingJournalFoldTest : public QObject {
    Q_OBJECT
private slots:
    // Random journals, of lines that come back under the same keys, go first, follow
    // themselves or a line gone, questions answered again (and moved in time), stretches
    // heard twice: the fold gives what the entries one by one give on the record's lists.
    void foldsAsTheEntriesOneByOne_data() {
        QTest::addColumn<Draw>("draw");
        QTest::addColumn<int>("seed");
        const auto row = [](const char* name, Draw d) {
            for (int seed = 1; seed <= 3; ++seed)
                QTest::newRow(qPrintable(QStringLiteral("%1 #%2").arg(QLatin1String(name)).arg(seed))) << d << seed;
        };
        row("lines of a few keys", Draw{});
        row("lines of many keys, far apart", Draw{.keys = 200, .seconds = 5000});
        row("many lines at one time", Draw{.keys = 40, .seconds = 2});
        row("drops and lines going first", Draw{.keys = 15, .lines = 3, .drops = 3, .firstOdds = 2});
        row("questions mostly", Draw{.lines = 1, .questions = 6});
        row("stretches and reasons", Draw{.lines = 1, .unheard = 4, .reasons = 2});
        row("a record with twin keys", Draw{.keys = 8, .recordHasTwins = true});
    }
    void foldsAsTheEntriesOneByOne() {
        QFETCH(Draw, draw);
        QFETCH(int, seed);
        QRandomGenerator rng{quint32(seed)};
        for (int round = 0; round < 40; ++round) {
            const SavedMeeting record = drawRecord(rng, draw);
            const QList<Op> ops = drawOps(rng, draw, 1 + rng.bounded(120));
            SavedMeeting expected = record;
            for (const Op& op : ops)
                op.applyTo(expected);
            SavedMeeting folded = record;
            const MeetingJournal::Folding f = MeetingJournal::fold(folded, journalOf(ops), std::stop_token());
            QCOMPARE(f.applied, int(ops.size()));
            QCOMPARE(f.skipped, 0);
            QCOMPARE(folded.transcript, expected.transcript);
            QCOMPARE(folded.questions, expected.questions);
            QCOMPARE(folded.unheard, expected.unheard);
            QCOMPARE(folded.unheardReason, expected.unheardReason);
            QVERIFY(folded == expected);
        }
    }

    // Long journals of each kind a running meeting writes, on long records: the fold looks
    // at each line or question a few times per entry times the logarithm of the length,
    // where walking the lists looked at every line for each entry (100,000 entries: some
    // 5 billion looks, over the test's time-out).
    void foldsInWorkThatGrowsWithTheEntries_data() {
        QTest::addColumn<int>("recordLines");
        QTest::addColumn<QString>("shape");
        QTest::newRow("lines heard one after another") << 0 << "appended";
        QTest::newRow("each line heard, then rewritten with the next") << 0 << "merged";
        QTest::newRow("lines that go first") << 0 << "first";
        QTest::newRow("lines whose line before is gone, by time") << 0 << "orphans";
        QTest::newRow("lines rewritten across a long record") << 100'000 << "rewritten";
        QTest::newRow("questions asked and answered") << 0 << "questions";
    }
    void foldsInWorkThatGrowsWithTheEntries() {
        QFETCH(int, recordLines);
        QFETCH(QString, shape);
        constexpr int entries = 100'000;
        QRandomGenerator rng(11);
        SavedMeeting record = runningRecord();
        for (int i = 0; i < recordLines; ++i)
            record.transcript.append(saidAt(QStringLiteral("r%1").arg(i), i, QStringLiteral("네")));
        QByteArray journal = MeetingJournal::header(kFoldId);
        journal.reserve(entries * 150);
        QString last;
        qint64 asking = 0;
        for (int i = 0; i < entries; ++i) {
            const QString key = QStringLiteral("e0:%1").arg(i);
            if (shape == "appended") {
                journal += lineOp(saidAt(key, i, "네"), i ? std::optional(last) : std::nullopt).entry();
                last = key;
            } else if (shape == "merged") {
                // A line heard, then the next merged into it: the old line goes, the merged
                // one follows the line before.
                if (i % 2 == 0) {
                    journal += lineOp(saidAt(key, i, "네"), last.isEmpty() ? std::nullopt : std::optional(last)).entry();
                } else {
                    journal += dropOp(QStringLiteral("e0:%1").arg(i - 1)).entry();
                    journal += lineOp(saidAt(key, i, "네 네"), last.isEmpty() ? std::nullopt : std::optional(last)).entry();
                    last = key;
                }
            } else if (shape == "first") {
                journal += lineOp(saidAt(key, entries - i, "네"), std::nullopt).entry();
            } else if (shape == "orphans") {
                journal += lineOp(saidAt(key, rng.bounded(entries), "네"), QStringLiteral("gone")).entry();
            } else if (shape == "rewritten") {
                const int at = rng.bounded(recordLines - 1) + 1;
                TranscriptLine l = saidAt(QStringLiteral("r%1").arg(at), at, QStringLiteral("고쳐 %1").arg(i));
                journal += lineOp(l, QStringLiteral("r%1").arg(at - 1)).entry();
            } else if (shape == "questions") {
                // Asked at a time of its own, answered later under the same time.
                if (i % 2 == 0)
                    asking = rng.bounded(entries);
                SavedQuestion q = askedAt(QStringLiteral("q%1").arg(i / 2), asking, QStringLiteral("언제요?"));
                if (i % 2)
                    q.answer = QStringLiteral("목요일이요");
                journal += questionOp(q).entry();
            }
        }
        SavedMeeting folded = record;
        const MeetingJournal::Folding f = MeetingJournal::fold(folded, journal, std::stop_token());
        QVERIFY(f.applied >= entries);
        QCOMPARE(f.skipped, 0);
        const double length = double(std::max<qsizetype>(folded.transcript.size() + folded.questions.size(), 2));
        const double perEntry = double(f.visited) / f.applied;
        qInfo("%s: %lld looks, %.1f per entry, %.1f per entry and log2 of the length", qPrintable(shape),
              static_cast<long long>(f.visited), perEntry, perEntry / std::log2(length));
        QVERIFY2(perEntry <= 8 * std::log2(length), qPrintable(QStringLiteral("%1 looks per entry").arg(perEntry)));

        // What the fold made of them.
        if (shape == "appended") {
            QCOMPARE(folded.transcript.size(), entries);
            QCOMPARE(folded.transcript.last().key, QStringLiteral("e0:%1").arg(entries - 1));
        } else if (shape == "merged") {
            QCOMPARE(folded.transcript.size(), entries / 2);
            QCOMPARE(folded.transcript.first().text, QStringLiteral("네 네"));
        } else if (shape == "first") {
            QCOMPARE(folded.transcript.first().key, QStringLiteral("e0:%1").arg(entries - 1));
        } else if (shape == "orphans" || shape == "rewritten") {
            QCOMPARE(folded.transcript.size(), shape == "orphans" ? entries : recordLines);
            QVERIFY(std::is_sorted(folded.transcript.cbegin(), folded.transcript.cend(),
                                   [](const TranscriptLine& a, const TranscriptLine& b) { return a.at < b.at; }));
        } else if (shape == "questions") {
            QCOMPARE(folded.questions.size(), entries / 2);
            QVERIFY(std::is_sorted(folded.questions.cbegin(), folded.questions.cend(),
                                   [](const SavedQuestion& a, const SavedQuestion& b) { return a.at < b.at; }));
            QCOMPARE(folded.questions.first().answer, std::optional<QString>(QStringLiteral("목요일이요")));
        }
    }

    // Journals written against the priorities a fixed seed gave the fold's nodes, each new
    // line put after the line of the next lower priority (or each question asked at the
    // rank of its priority): the items' order along the tree kept their priorities sorted,
    // the tree was one path as long as the meeting and 60,000 entries took 42 s. Whatever
    // the order, the trees stay a few times the logarithm of their length deep, and the
    // work per entry with them.
    void noOrderOfEntriesMakesTheTreesDeep_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("each line after the one of the next lower priority") << "lines";
        QTest::newRow("each question asked at the rank of its priority") << "questions";
    }
    void noOrderOfEntriesMakesTheTreesDeep() {
        QFETCH(QString, shape);
        constexpr int entries = 60'000;
        const QList<quint64> priorities = oldFixedPriorities(entries);
        QByteArray journal = MeetingJournal::header(kFoldId);
        journal.reserve(entries * 150);
        // The keys so far by priority, to find the one each new line follows.
        std::map<quint64, int> placed;
        QList<quint64> sorted = priorities;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < entries; ++i) {
            const quint64 p = priorities.at(i);
            if (shape == "lines") {
                auto next = placed.lower_bound(p);
                std::optional<QString> after;
                if (next != placed.begin())
                    after = QStringLiteral("e0:%1").arg(std::prev(next)->second);
                placed.emplace(p, i);
                journal += lineOp(saidAt(QStringLiteral("e0:%1").arg(i), i, "네"), after).entry();
            } else {
                const qint64 rank = std::lower_bound(sorted.cbegin(), sorted.cend(), p) - sorted.cbegin();
                journal += questionOp(askedAt(QStringLiteral("q%1").arg(i), rank, QStringLiteral("언제요?"))).entry();
            }
        }
        SavedMeeting folded = runningRecord();
        const MeetingJournal::Folding f = MeetingJournal::fold(folded, journal, std::stop_token());
        QCOMPARE(f.applied, entries);
        QCOMPARE(f.skipped, 0);
        const double levels = std::log2(double(entries));
        qInfo("%s: %lld levels, %.1f looks per entry", qPrintable(shape), static_cast<long long>(f.height),
              double(f.visited) / f.applied);
        QVERIFY2(f.height <= 4 * levels, qPrintable(QStringLiteral("%1 levels").arg(f.height)));
        QVERIFY2(double(f.visited) / f.applied <= 8 * levels,
                 qPrintable(QStringLiteral("%1 looks per entry").arg(double(f.visited) / f.applied)));
        // What the fold made of them: the order the entries asked for.
        if (shape == "lines") {
            QCOMPARE(folded.transcript.size(), entries);
            auto it = placed.cbegin();
            for (qsizetype i = 0; i < folded.transcript.size(); ++i, ++it)
                QCOMPARE(folded.transcript.at(i).key, QStringLiteral("e0:%1").arg(it->second));
        } else {
            QCOMPARE(folded.questions.size(), entries);
            QVERIFY(std::is_sorted(folded.questions.cbegin(), folded.questions.cend(),
                                   [](const SavedQuestion& a, const SavedQuestion& b) { return a.at < b.at; }));
        }
    }
};

VELMO_TEST_CLASS(MeetingJournalFoldTest)
#include "MeetingJournalFoldTest.moc"
