// The launch's one decision between the copies a quit or a crash left of a meeting: the
// newest whole one is taken, whichever folder it lies in and whether or not its write was
// cut off; only cut copies ever go, and only those holding nothing newer; a newer state
// that cannot be taken names the meeting.
#include <QTest>

#include "archive/store/CopyWeighing.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

using Place = CopyWeighing::Place;
using Fate = CopyWeighing::Fate;

// "r10" the record at revision 10, "R" a cut copy of it, "l"/"L" the lasting keep's copy and
// cut copy, "f"/"F" the keep for now's; "?" in place of a revision: nothing whole.
QList<CopyWeighing::Copy> copiesOf(const QString& text) {
    QList<CopyWeighing::Copy> out;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        CopyWeighing::Copy copy;
        switch (word.at(0).toLatin1()) {
        case 'r': copy.place = Place::record; break;
        case 'R': copy.place = Place::recordCut; break;
        case 'l': copy.place = Place::lasting; break;
        case 'L': copy.place = Place::lastingCut; break;
        case 'f': copy.place = Place::forNow; break;
        case 'F': copy.place = Place::forNowCut; break;
        default: qFatal("no such place");
        }
        if (word.mid(1) != "?")
            copy.revision = word.mid(1).toLongLong();
        out.append(copy);
    }
    return out;
}

// "s" stays, "t" takes its place, "x" removed, "-" left.
QList<Fate> fatesOf(const QString& text) {
    QList<Fate> out;
    for (const QChar c : text)
        out.append(c == 's' ? Fate::stays : c == 't' ? Fate::takesItsPlace : c == 'x' ? Fate::removed : Fate::left);
    return out;
}

}  // namespace

class CopyWeighingTest : public QObject {
    Q_OBJECT
private slots:
    void theNewestWholeCopyIsTakenAndOnlyOlderCutCopiesGo_data() {
        QTest::addColumn<QString>("copies");
        QTest::addColumn<int>("notKept");  // -1: no mark
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("taken");    // -1: none
        QTest::addColumn<QString>("fates");
        QTest::addColumn<bool>("named");
        // A slow home and no keep for now: the lasting keep's copy was cut off holding the
        // newest state, and its mark says so.
        QTest::newRow("the lasting keep's cut copy is the newest") << "r10 l12 L13" << 13 << false << 2 << "sst" << false;
        // A slow keep for now too: its cut copy holds the newest state.
        QTest::newRow("the keep for now's cut copy is the newest") << "r10 L12 f11 F13" << 13 << false << 3 << "sxst" << false;
        QTest::newRow("a cut copy is the only copy") << "L13" << -1 << false << 0 << "t" << false;
        QTest::newRow("the record is newer than every copy") << "r14 l12 L13 F13" << 13 << false << 0 << "ssxx" << false;
        QTest::newRow("the record and a cut copy at one revision") << "r13 L13" << -1 << false << 0 << "sx" << false;
        QTest::newRow("a copy in its place before a cut one") << "r10 l13 L13" << -1 << false << 1 << "ssx" << false;
        QTest::newRow("the lasting keep before the keep for now") << "l13 f13" << -1 << false << 0 << "ss" << false;
        QTest::newRow("a cut copy holding nothing whole goes") << "r10 L? F?" << -1 << false << 0 << "sxx" << false;
        QTest::newRow("nothing whole at all") << "L? F?" << -1 << false << -1 << "xx" << false;
        // The record's cut copy, as the meetings folder's list is read.
        QTest::newRow("no record: its cut copy takes its place") << "R3" << -1 << false << 0 << "t" << false;
        QTest::newRow("a newer cut copy of the record") << "r2 R3" << -1 << false << 1 << "st" << false;
        QTest::newRow("an older cut copy of the record") << "r3 R2" << -1 << false << 0 << "sx" << false;
        QTest::newRow("earlier versions' records, no revisions") << "r0 R0" << -1 << false << 0 << "sx" << false;
        // Nothing may replace a copy that cannot be read: its cut copy is left, and when it
        // is newer than what is taken the meeting is named.
        QTest::newRow("an unreadable record") << "r? R3" << -1 << false << -1 << "s-" << true;
        QTest::newRow("an unreadable keep copy, an older cut one") << "r10 l? L9" << -1 << false << 0 << "ss-" << false;
        // Marks of states no keep took.
        QTest::newRow("a mark the record holds") << "r13" << 13 << false << 0 << "s" << false;
        QTest::newRow("a mark newer than every copy") << "r10 L12" << 13 << false << 1 << "st" << true;
        QTest::newRow("a mark of a meeting with no copy") << "" << 3 << false << -1 << "" << true;
        // A deletion to finish: nothing is taken, every cut copy goes, nothing is named.
        QTest::newRow("a deletion to finish") << "r10 l12 L13" << 13 << true << -1 << "ssx" << false;
    }
    void theNewestWholeCopyIsTakenAndOnlyOlderCutCopiesGo() {
        QFETCH(QString, copies);
        QFETCH(int, notKept);
        QFETCH(bool, deleted);
        QFETCH(int, taken);
        QFETCH(QString, fates);
        QFETCH(bool, named);
        const CopyWeighing::Outcome outcome =
            CopyWeighing::decide(copiesOf(copies), notKept < 0 ? std::nullopt : std::optional<qint64>(notKept), deleted);
        QCOMPARE(outcome.taken, taken < 0 ? std::nullopt : std::optional<qsizetype>(taken));
        QCOMPARE(outcome.fates, fatesOf(fates));
        QCOMPARE(outcome.named, named);
    }

    // Everything left of one meeting at once: its copies in every folder and its marks.
    // "k" a mark of a copy kept for now, "K" the same with lines its record does not hold;
    // "n13" a mark of revision 13 kept nowhere; "d" a deletion to finish.
    void everythingLeftOfAMeetingIsWeighedAtOnce_data() {
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<int>("taken");  // -1: none
        QTest::addColumn<QString>("fates");
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("forNow");  // CopyWeighing::ForNow
        const int none = int(CopyWeighing::ForNow::none);
        const int held = int(CopyWeighing::ForNow::held);
        const int served = int(CopyWeighing::ForNow::served);
        const int lostTalk = int(CopyWeighing::ForNow::lostTalk);
        const int lostAll = int(CopyWeighing::ForNow::lostAll);
        QTest::newRow("the record newest") << "r14 R12 l13 L12 f11" << "" << 0 << "sxsxs" << false << none;
        QTest::newRow("the lasting keep's copy newest") << "r10 R12 l14 F13" << "" << 2 << "sxsx" << false << none;
        QTest::newRow("the record's cut copy newest, over a keep's") << "r10 R14 l13 L12" << "" << 1 << "stsx" << false << none;
        QTest::newRow("the newest cut copy is torn") << "r10 R? l12 L?" << "" << 2 << "sxsx" << false << none;
        QTest::newRow("the newest cut copy beside an unreadable record") << "r? R14 l12" << "" << 2 << "s-s" << true << none;
        QTest::newRow("an older cut copy beside an unreadable record") << "r? R9 l12" << "" << 2 << "s-s" << false << none;
        QTest::newRow("a deletion to finish") << "r10 R14 l12 F13" << "d n14" << -1 << "sxsx" << false << none;
        QTest::newRow("a state kept nowhere") << "r10 l12" << "n13" << 1 << "ss" << true << none;
        QTest::newRow("a state kept nowhere that a cut copy holds") << "r10 L13" << "n13" << 1 << "st" << false << none;
        QTest::newRow("kept for now, its copy there") << "r10 f12" << "k" << 1 << "ss" << false << held;
        QTest::newRow("kept for now, its cut copy taking its place") << "r10 F12" << "K" << 1 << "st" << false << held;
        QTest::newRow("kept for now, its copy older than the record") << "r12 f11" << "K" << 0 << "ss" << false << lostTalk;
        QTest::newRow("kept for now, gone, every line on disk") << "r10 l11" << "k" << 1 << "ss" << false << served;
        QTest::newRow("kept for now, gone with lines") << "r10" << "K" << 0 << "s" << false << lostTalk;
        QTest::newRow("kept for now, gone, no record") << "" << "K" << -1 << "" << false << lostAll;
        QTest::newRow("kept for now and kept nowhere") << "r10" << "K n13" << 0 << "s" << true << lostTalk;
    }
    void everythingLeftOfAMeetingIsWeighedAtOnce() {
        QFETCH(QString, copies);
        QFETCH(QString, marks);
        QFETCH(int, taken);
        QFETCH(QString, fates);
        QFETCH(bool, named);
        QFETCH(int, forNow);
        CopyWeighing::Meeting left;
        left.copies = copiesOf(copies);
        for (const QString& mark : marks.split(' ', Qt::SkipEmptyParts)) {
            if (mark == "k")
                left.forNow = CopyWeighing::ForNowMark::keptForNow;
            else if (mark == "K")
                left.forNow = CopyWeighing::ForNowMark::linesForNow;
            else if (mark == "d")
                left.deleted = true;
            else
                left.notKept = mark.mid(1).toLongLong();
        }
        const CopyWeighing::Outcome outcome = CopyWeighing::decide(left);
        QCOMPARE(outcome.taken, taken < 0 ? std::nullopt : std::optional<qsizetype>(taken));
        QCOMPARE(outcome.fates, fatesOf(fates));
        QCOMPARE(outcome.named, named);
        QCOMPARE(int(outcome.forNow), forNow);
    }
};

VELMO_TEST_CLASS(CopyWeighingTest)
#include "CopyWeighingTest.moc"
