/*
 * Checks how a saved meeting turns its transcript lines and voice entries into speakers: names,
 * colours, marks, shares, turns and statistics. Small in-memory meetings are built by withLines,
 * changed through calls such as rename, renameLine, merge and adopt, or by writing the voices and
 * line names directly, and then queried. Three kinds of speaker key run through the cases:
 * numbered voices such as "화자 3", typed names prefixed with "@", and lines with no voice at all.
 * Expected values are worked out by hand, so a change to grouping, rounding or colour arithmetic
 * shows up as a changed number. The remaining cases cover the search over speakers and people, and
 * the figures MeetingStats derives from cards and meetings.
 */
#include <QTest>

#include "ArchiveTestUtil.h"
#include "archive/presentation/MeetingStats.h"
#include "archive/presentation/NamerMatches.h"
#include "archive/records/SavedMeeting.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// Line keys count from 1, so "e0:2" is transcript index 1; tests below mix both forms. Each line
// is placed i minutes after 10:00 UTC, which keeps the lines in time order. An empty voice string
// becomes nullopt, a line that belongs to no speaker.
SavedMeeting withLines(const QList<std::pair<QString, QString>>& voicesAndTexts) {
    SavedMeeting m = meeting("20260101-100000", utc(2026, 1, 1, 10));
    int i = 0;
    for (const auto& [voice, text] : voicesAndTexts) {
        ++i;
        m.transcript.append(line(QString("e0:%1").arg(i), utc(2026, 1, 1, 10, i), text,
                                 voice.isEmpty() ? std::nullopt : std::optional(voice)));
    }
    return m;
}

Person person(const QString& id, const QString& name, int color) {
    Person p;
    p.id = id;
    p.name = name;
    p.color = color;
    return p;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix. Every test builds its own meeting, so the slots don't
// depend on their order.
class SpeakersTest : public QObject {
    Q_OBJECT
private slots:
    void colorIndex_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("person");
        QTest::addColumn<std::optional<qint64>>("color");
        QTest::addColumn<int>("index");
        const std::optional<QString> none;
        const std::optional<qint64> noColor;
        // A speaker number n gives (n - 1) mod 6, so 1 and 7 share index 0 and 12 gives 11 mod 6 =
        // 5.
        QTest::newRow("화자 1") << "화자 1" << none << noColor << 0;
        QTest::newRow("화자 7") << "화자 7" << none << noColor << 0;
        QTest::newRow("화자 12") << "화자 12" << none << noColor << 5;
        // The colour 3 is ignored because no person is given with it, and a key without a number
        // falls back to index 0.
        QTest::newRow("no number") << "민수" << none << std::optional<qint64>(3) << 0;
        // A linked person's colour wins over the number in the key. The remainder must be floored:
        // -1 becomes 5, whereas the C++ % operator would leave -1, which is no valid index.
        QTest::newRow("person colour -1") << "화자 1" << std::optional<QString>("P") << std::optional<qint64>(-1) << 5;
        // The minus sign is read as part of the number: -4 - 1 = -5, which floors to 1 modulo 6.
        QTest::newRow("negative number") << "x -4" << none << noColor << 1;
        QTest::newRow("largest 64-bit") << "화자 9223372036854775807" << none << noColor << 0;
        // Subtracting 1 from this value directly would overflow, so it has to be reduced first:
        // -2^63 is 4 modulo 6, and 4 - 1 = 3.
        QTest::newRow("smallest 64-bit") << "x -9223372036854775808" << none << noColor << 3;
        // A number that doesn't fit in 64 bits gets the same index as a key with no number.
        QTest::newRow("too long for 64 bits") << "화자 99999999999999999999" << none << noColor << 0;
        // The person's colour is used without the minus one, so -2^63 gives 4. The value has no
        // positive counterpart in 64 bits, so taking its absolute value would overflow.
        QTest::newRow("extreme person colour") << "화자 1" << std::optional<QString>("P")
                                               << std::optional<qint64>(std::numeric_limits<qint64>::min()) << 4;
    }

    void colorIndex() {
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, person);
        QFETCH(std::optional<qint64>, color);
        QFETCH(int, index);
        QCOMPARE(SavedMeeting::colorIndex(key, person, color), index);
    }

    // Typed speakers take their colours after the highest numbered voice, in the order they
    // appear. With the highest at the 64-bit limit, adding the position before reducing modulo 6
    // would overflow.
    void typedNamesContinueAfterTheHighestSpeakerWithoutOverflow() {
        SavedMeeting m = withLines({{"화자 9223372036854775807", "a"}, {"화자 2", "b"}, {"화자 3", "c"}});
        m.renameLine("e0:2", "새 사람");
        m.renameLine("e0:3", "또 한 명");
        QCOMPARE(m.highestSpeaker(), std::numeric_limits<qint64>::max());
        // (f + highest) mod 6 with highest = 2^63 - 1 ≡ 1.
        QCOMPARE(m.speakerColor("@새 사람", {}), 1);
        QCOMPARE(m.speakerColor("@또 한 명", {}), 2);
        // A remembered person with the same name as the typed speaker supplies the colour,
        // although the line holds no link to that person.
        QCOMPARE(m.speakerColor("@새 사람", {person("P", "새 사람", 4)}), 4);
    }

    void renamingAndMarks() {
        SavedMeeting m = withLines({{"화자 3", "hi"}});
        QCOMPARE(m.displayName("화자 3"), QString("화자 3"));
        // While a voice still shows its own key as its name, the mark is its number; once renamed,
        // it is the first character, in upper case where there is one.
        QCOMPARE(SavedMeeting::speakerMark("화자 3", QString("화자 3")), QString("3"));
        QCOMPARE(m.speakerColor("화자 3", {}), 2);
        // The surrounding spaces are trimmed before the name is stored.
        m.rename("화자 3", "  민수 ", std::nullopt);
        QCOMPARE(m.displayName("화자 3"), QString("민수"));
        QCOMPARE(SavedMeeting::speakerMark("민수", QString("화자 3")), QString("민"));
        QCOMPARE(SavedMeeting::speakerMark("kim", std::nullopt), QString("K"));
        QCOMPARE(SavedMeeting::speakerMark("", std::nullopt), QString());
        // Voices still showing their default name are left out of the map, as the next check
        // proves for "화자 1"; typed keys appear without their "@".
        QCOMPARE(m.engineNames(), (QMap<QString, QString>{{"화자 3", "민수"}}));
        QCOMPARE(withLines({{"화자 1", "a"}, {"@지수", "b"}}).engineNames(), (QMap<QString, QString>{{"@지수", "지수"}}));
    }

    void linesNamedAlone() {
        SavedMeeting m = withLines({{"화자 1", "a"}, {"화자 2", "b"}, {"화자 2", "c"}});
        m.rename("화자 1", "민수", std::nullopt);
        m.renameLine("e0:2", "민수");  // belongs to 민수 now
        // The renamed line moves to the voice that already shows that name, so no separate typed
        // speaker is created for it.
        QCOMPARE(m.lines("화자 1"), (QStringList{"e0:1", "e0:2"}));
        QCOMPARE(m.lines("화자 2"), QStringList{"e0:3"});
        QCOMPARE(m.displayName("화자 2"), QString("화자 2"));
        m.renameLine("e0:3", "새 이름");
        // No voice shows this name, so the line gets a key of its own, made of "@" and the name.
        QCOMPARE(m.lines("@새 이름"), QStringList{"e0:3"});
        m.renameLine("e0:3", "화자 2");  // back to its own voice's name
        QVERIFY(!m.transcript.at(2).name);
        // A blank name clears the line's own name, which hands the line back to its voice.
        m.renameLine("e0:2", "  ");
        QVERIFY(!m.transcript.at(1).name);
    }

    void merging() {
        SavedMeeting m = withLines({{"화자 2", "a"}, {"화자 5", "b"}});
        m.voices = QList<VoiceEntry>{{"화자 2", QString("지수"), QString("P"), std::nullopt}};
        m.merge("화자 2", "화자 5");
        QCOMPARE(m.resolved("화자 2"), QString("화자 5"));
        // The target had no name, so it takes over the one from the voice merged into it. When
        // both have names, as in the next meeting, the target keeps its own.
        QCOMPARE(m.displayName("화자 5"), QString("지수"));
        QCOMPARE(m.speakerColor("화자 2", {person("P", "지수", 4)}), 4);
        SavedMeeting named = withLines({{"화자 2", "a"}, {"화자 5", "b"}});
        named.voices = QList<VoiceEntry>{{"화자 2", QString("지수"), std::nullopt, std::nullopt},
                                         {"화자 5", QString("민수"), std::nullopt, std::nullopt}};
        named.merge("화자 2", "화자 5");
        QCOMPARE(named.displayName("화자 2"), QString("민수"));
        // A cycle of merges stops where it would come back.
        SavedMeeting cycle = withLines({{"A", "x"}});
        cycle.voices = QList<VoiceEntry>{{"A", {}, {}, QString("B")}, {"B", {}, {}, QString("A")}};
        // Following A leads to B, whose target is A again, so the walk ends at B instead of
        // looping forever.
        QCOMPARE(cycle.resolved("A"), QString("B"));
        QCOMPARE(cycle.resolved("B"), QString("A"));
    }

    void adoptAndUnlink() {
        SavedMeeting m = withLines({{"화자 1", "a"}, {"화자 2", "b"}});
        QVERIFY(m.adopt("화자 1", "민수", "P1"));
        // A voice that already carries a name and a person is not overwritten; adopt reports this
        // by returning false, as it does for a blank name.
        QVERIFY(!m.adopt("화자 1", "지수", "P2"));
        QVERIFY(!m.adopt("화자 2", "   ", "P2"));
        QCOMPARE(m.displayName("화자 1"), QString("민수"));
        // P1 is missing from the list of people, so the link to it is dropped and the affected
        // voice key returned. The name stays, so the transcript reads as before.
        QCOMPARE(m.unlink({person("P9", "x", 0)}), QSet<QString>{"화자 1"});
        QCOMPARE(m.displayName("화자 1"), QString("민수"));
        QVERIFY(!m.voices->first().person);
    }

    void attendeesAndShares() {
        SavedMeeting m = withLines({{"화자 1", QString(1000, 'x')}, {"화자 2", "ab"}, {"", "nobody"}, {"화자 1", " \n"}});
        const auto a = m.attendees();
        QCOMPARE(a.size(), 2);
        // The two voices have 1000 and 2 characters of text, about 99.8% and 0.2%. A voice that
        // said something shows at least 1 here, so the shares can add up to 101. The line without
        // a voice makes no attendee.
        QCOMPARE(a.at(0).share, 100);
        QCOMPARE(a.at(1).share, 1);
        // A meeting with nothing but blank text has a total of zero, which must give a share of 0
        // and not a division by zero.
        QCOMPARE(withLines({{"화자 1", "  "}}).attendees().first().share, 0);
        // Numbers are compared by value; compared as text, "2" would sort above "12".
        QCOMPARE(withLines({{"화자 2", "a"}, {"화자 10", "b"}, {"화자 12", "c"}}).highestSpeaker(), 12);
        QCOMPARE(withLines({{"민수", "a"}}).highestSpeaker(), 0);
    }

    void owners() {
        SavedMeeting m = withLines({{"화자 2", "a"}});
        m.rename("화자 2", "민수", std::nullopt);
        QCOMPARE(m.ownerName("me"), QString("나"));
        QCOMPARE(m.ownerName("them"), QString("상대"));
        QCOMPARE(m.ownerName("화자 2"), QString("민수"));
        QCOMPARE(m.ownerKey("화자 2"), QString("화자 2"));
        // A shown name is mapped back to its voice key, while a name nobody shows is returned
        // unchanged.
        QCOMPARE(m.ownerKey("민수"), QString("화자 2"));
        QCOMPARE(m.ownerKey("모르는 사람"), QString("모르는 사람"));
    }

    void turns() {
        SavedMeeting m = withLines({{"화자 1", "A"}, {"화자 1", "B"}, {"", "C"}, {"", "D"}, {"화자 2", "E"}, {"화자 3", "F"}});
        m.transcript[1].question = true;
        m.voices = QList<VoiceEntry>{{"화자 2", QString("민수"), {}, {}}, {"화자 3", QString("민수"), {}, {}}};
        const auto t = m.turns();
        // Neighbouring lines are joined by the name they show, not by key: the last two voices
        // share a name and form one turn, which keeps the first one's key. Neighbouring lines
        // without a voice also join.
        QCOMPARE(t.size(), 3);
        QCOMPARE(t.at(0).key, std::optional<QString>("화자 1"));
        // One question among the lines marks the whole turn; here it is the second line.
        QVERIFY(t.at(0).question);
        QCOMPARE(t.at(0).lines.size(), 2);
        QVERIFY(!t.at(1).key && !t.at(1).name);
        QCOMPARE(t.at(2).key, std::optional<QString>("화자 2"));
        QCOMPARE(t.at(2).name, std::optional<QString>("민수"));
        QCOMPARE(t.at(2).lines.size(), 2);
        QCOMPARE(m.turnLook(t.at(1), {}), (SavedMeeting::TurnLook{std::nullopt, 0}));
        QCOMPARE(m.turnLook(t.at(2), {}).color, 1);
        QVERIFY(!m.namerTarget(t.at(1)));
        QCOMPARE(m.namerTarget(t.at(0)), (std::optional(NamerTarget{"화자 1", {"e0:1", "e0:2"}})));
        // Asks whether the voice has lines besides the ones passed in: with both excluded nothing
        // is left, with one excluded "e0:2" remains.
        QVERIFY(!m.speaks("화자 1", {"e0:1", "e0:2"}));
        QVERIFY(m.speaks("화자 1", {"e0:1"}));
    }

    // A page's rows look at every turn with the facts of the whole transcript worked out
    // once: the same looks and naming targets as a look that works them out itself, for
    // lines named apart (to a name a voice shows, and to one none does), merged voices,
    // typed speakers and remembered people.
    void looksWithTheFactsWorkedOutOnce() {
        SavedMeeting m = withLines({{"화자 1", "a"}, {"화자 2", "b"}, {"화자 2", "c"}, {"@지수", "d"}, {"화자 3", "e"},
                                    {"화자 1", "f"}, {"", "g"}, {"화자 4", "h"}, {"화자 2", "i"}, {"@하나", "j"}});
        m.voices = QList<VoiceEntry>{{"화자 2", QString("민수"), QString("P1"), std::nullopt},
                                     {"화자 4", std::nullopt, std::nullopt, QString("화자 1")}};
        m.transcript[2].name = "민수";     // its own voice's name: not apart
        m.transcript[4].name = "민수";     // apart, to a name 화자 2 shows
        m.transcript[5].name = "손님";     // apart, to a name no voice shows
        m.transcript[8].name = "지수";     // apart, to a typed speaker's name
        const QList<Person> people{person("P1", "민수", 3), person("P2", "하나", 5)};
        const SavedMeeting::SpeakerFacts facts = m.speakerFacts();
        QCOMPARE(facts.attendees, m.attendees());
        QCOMPARE(facts.highest, m.highestSpeaker());
        const QList<SavedMeeting::Turn> turns = m.turns();
        // Ten lines give nine turns, because the second and third show the same name and join.
        QCOMPARE(turns.size(), 9);
        for (const SavedMeeting::Turn& t : turns) {
            const QString which = t.lines.first().key;
            QVERIFY2(m.turnLook(t, people, facts) == m.turnLook(t, people), qPrintable(which));
            QVERIFY2(m.namerTarget(t, facts) == m.namerTarget(t), qPrintable(which));
        }
        for (const SavedMeeting::Attendee& a : facts.attendees)
            QVERIFY2(m.speakerColor(a.key, people, facts) == m.speakerColor(a.key, people), qPrintable(a.key));
        // The name given apart that no voice shows counts among the typed speakers.
        QCOMPARE(m.turnLook(turns.at(4), people, facts).key, std::optional<QString>("@손님"));
    }

    void namerOthersAndPeople() {
        SavedMeeting m = withLines({{"화자 1", "a"}, {"화자 2", "b"}, {"화자 3", "c"}});
        m.voices = QList<VoiceEntry>{{"화자 3", {}, QString("P1"), QString("화자 2")}, {"화자 2", {}, QString("P2"), {}}};
        const auto others = m.namerOthers("화자 3");
        // "화자 3" is merged into "화자 2", so neither is offered as another speaker and "화자 1"
        // remains.
        QCOMPARE(others.size(), 1);
        QCOMPARE(others.first().key, QString("화자 1"));
        const QList<Person> people{person("P1", "a", 0), person("P2", "b", 1), person("P3", "c", 2)};
        // P2 is left out because an unmerged voice is already linked to it, which leaves P1 and
        // P3.
        QCOMPARE(m.namerPeople(people).size(), 2);  // P1 hangs on a merged entry only
    }

    void candidates_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("people");
        QTest::addColumn<QString>("highlighted");
        // A blank query filters nothing and highlights nothing. P3, passed as the near person,
        // moves ahead of P1 and P2, which keep their list order.
        QTest::newRow("empty keeps all, near first") << "  " << QStringList{"k1", "k2", "k3"} << QStringList{"P3", "P1", "P2"} << "";
        QTest::newRow("case") << "kim" << QStringList{"k1"} << QStringList{} << "k1";
        QTest::newRow("full-width capitals") << "ＫＩＭ" << QStringList{"k1"} << QStringList{} << "k1";
        QTest::newRow("inside a name") << "im" << QStringList{"k1"} << QStringList{} << "k1";
        QTest::newRow("accents") << "jose" << QStringList{} << QStringList{"P1"} << "P1";
        // Decomposing text to ignore accents also splits Hangul syllables, and "민" then begins
        // with the same letters as "미". A match must therefore cover whole syllables.
        QTest::newRow("whole syllables only") << "미" << QStringList{} << QStringList{} << "";
        // The highlight goes to the first matching speaker, and to the first person when no
        // speaker matches, as in the row below.
        QTest::newRow("Hangul syllable") << "민" << QStringList{"k2"} << QStringList{"P3", "P2"} << "k2";
        QTest::newRow("people only, near first") << "수" << QStringList{} << QStringList{"P3", "P2"} << "P3";
    }

    void candidates() {
        QFETCH(QString, query);
        QFETCH(QStringList, others);
        QFETCH(QStringList, people);
        QFETCH(QString, highlighted);
        const QList<SavedMeeting::SpeakerName> speakers{{"k1", "Kim"}, {"k2", "민지"}, {"k3", "박"}};
        const QList<Person> all{person("P1", "José", 0), person("P2", "민수", 1), person("P3", "김민수", 2)};
        const NamerMatches r = namerMatches(query, QString("P3"), all, speakers);
        QStringList gotOthers, gotPeople;
        for (const auto& o : r.others)
            gotOthers.append(o.key);
        for (const auto& p : r.people)
            gotPeople.append(p.id);
        QCOMPARE(gotOthers, others);
        QCOMPARE(gotPeople, people);
        QCOMPARE(r.highlighted.value_or(QString()), highlighted);
    }

    void statistics() {
        Card github, none, drive;
        github.source = "github";
        drive.source = "drive";
        const AnalyticsEvent e = MeetingStats::answerShown(AOrigin::typed, {github, github, none, drive}, true, false, false);
        // The 4 is the total number of cards, and the 2 matches the two from github.
        QVERIFY(e == AnalyticsEvent::answerShown(AOrigin::typed, 4, 1, 2, 0, 0, 0, 0, true, false, false));

        const QDateTime now = kst(2026, 3, 20, 12);
        SavedMeeting a = meeting("a", kst(2026, 3, 5, 15), kst(2026, 3, 5, 15, 42));
        SavedMeeting b = meeting("b", kst(2026, 2, 28, 23, 50), kst(2026, 3, 1, 0, 30));
        SavedMeeting c = meeting("c", kst(2026, 3, 19, 10));
        for (bool unanswered : {false, true, false}) {
            SavedQuestion q;
            q.unanswered = unanswered;
            c.questions.append(q);
        }
        // The first meeting's 42 minutes give 2520 seconds. The second adds none, even for its
        // half hour in March, because it began in February Seoul time; the third is built without
        // an end time and adds none either.
        QCOMPARE(MeetingStats::month({a, b, c}, now, seoul()), (MeetingStats::Month{2520, 2}));

        SavedMeeting s = withLines({{"화자 1", "a"}, {"화자 2", "b"}, {"화자 3", "c"}});
        s.voices = QList<VoiceEntry>{{"화자 1", QString("민수"), {}, {}}, {"화자 4", QString("지수"), {}, QString("화자 2")}};
        s.renameLine("e0:3", "타이핑");
        // Three speakers have lines, and two of them have a given name: the renamed voice and the
        // typed one. The merged entry "화자 4" has a name but no lines, so it raises neither count.
        QCOMPARE(MeetingStats::speakers(s), (MeetingStats::Speakers{3, 2}));
        QCOMPARE(MeetingStats::speakers(std::nullopt), (MeetingStats::Speakers{0, 0}));
    }
};

// The Q_OBJECT class is defined in this source file, so its generated moc code has to be included
// here, after the class.
VELMO_TEST_CLASS(SpeakersTest)
#include "SpeakersTest.moc"
