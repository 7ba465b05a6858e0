// The naming popover's decisions as tables: candidates and their order, the current
// candidate, the arrow keys, Return, the lines a pick passes and the footer.
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "meetingpage/transcript/NamerLogic.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

TranscriptLine said(int n, const QString& text, std::optional<QString> voice, std::optional<QString> name = std::nullopt) {
    TranscriptLine l;
    l.key = QStringLiteral("e0:%1").arg(n);
    l.at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()).addSecs(n * 30);
    l.text = text;
    l.voice = std::move(voice);
    l.name = std::move(name);
    return l;
}

// The id and the name differ on purpose: queries are matched against the name, while the expected
// lists hold ids.
Person person(const QString& id, const QString& name) {
    Person p;
    p.id = id;
    p.name = name;
    p.meetings = 2;
    return p;
}

// 화자 1 (named 민수) speaks twice apart, 화자 2 (named 미나) once, 화자 3 once; one line
// of 화자 3 was given the typed name 철.
SavedMeeting namedMeeting() {
    // Built anew on each call, so a test may change its own copy, as the linked person and the
    // footer tests do.
    SavedMeeting m;
    m.id = QStringLiteral("m1");
    m.start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    // 화자 1 holds e0:1 and e0:3, which gives the scope test a speaker with lines outside the turn.
    // 화자 2 holds only e0:2, the opposite case. The typed name on e0:5 makes that line count under
    // the speaker key "@철" instead of 화자 3.
    m.transcript = {said(1, QStringLiteral("안녕하세요"), QStringLiteral("화자 1")),
                    said(2, QStringLiteral("반가워요"), QStringLiteral("화자 2")),
                    said(3, QStringLiteral("시작할게요"), QStringLiteral("화자 1")),
                    said(4, QStringLiteral("네"), QStringLiteral("화자 3")),
                    said(5, QStringLiteral("저도요"), QStringLiteral("화자 3"), QStringLiteral("철"))};
    // 화자 3 has no entry, so it is a voice without a given name. The order matters: a test reaches
    // 미나's entry by index 1.
    m.voices = QList<VoiceEntry>{VoiceEntry{QStringLiteral("화자 1"), QStringLiteral("민수"), std::nullopt, std::nullopt},
                                 VoiceEntry{QStringLiteral("화자 2"), QStringLiteral("미나"), std::nullopt, std::nullopt}};
    return m;
}

// The order is part of the expectations: without a suggested person, people are offered in this
// order, neither by name nor by id.
const QList<Person> people{person(QStringLiteral("P-E"), QStringLiteral("Élodie")),
                           person(QStringLiteral("P-AB"), QStringLiteral("AB팀")),
                           person(QStringLiteral("P-J"), QStringLiteral("지민"))};

// Flattens the matches into one list, speakers before people. The arrow keys walk the same order,
// so 화자 1 comes first and P-J last for an empty query.
QStringList keys(const NamerMatches& m) {
    QStringList out;
    for (const auto& o : m.others)
        out.append(o.key);
    for (const Person& p : m.people)
        out.append(p.id);
    return out;
}

}  // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. The names and types
// in QFETCH must therefore agree with the columns added there.
class NamerLogicTest : public QObject {
    Q_OBJECT
private slots:
    void matching_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("near");
        QTest::addColumn<QStringList>("expected");
        // An empty string stands for no highlight, since the check turns a missing value into one.
        QTest::addColumn<QString>("highlighted");
        // 화자 3 is missing from the result because it is the speaker being named; a speaker is not
        // offered as its own replacement.
        QTest::newRow("empty keeps all, nothing highlighted")
            << "" << "" << QStringList{"화자 1", "화자 2", "@철", "P-E", "P-AB", "P-J"} << "";
        QTest::newRow("spaces only is empty") << "   " << "" << QStringList{"화자 1", "화자 2", "@철", "P-E", "P-AB", "P-J"} << "";
        // Accents and case are both ignored: "e" is found in "Élodie".
        QTest::newRow("e finds é") << "e" << "" << QStringList{"P-E"} << "P-E";
        QTest::newRow("full width finds half width") << "ＡＢ" << "" << QStringList{"P-AB"} << "P-AB";
        QTest::newRow("case folded") << "ab" << "" << QStringList{"P-AB"} << "P-AB";
        // Hangul is compared by whole syllables. 민 is in 민수 and 지민 but not in 미나, although 미나
        // starts with the same letters ㅁ, ㅣ, ㄴ. With two matches the first one, a speaker, is
        // highlighted.
        QTest::newRow("민 does not find 미나") << "민" << "" << QStringList{"화자 1", "P-J"} << "화자 1";
        QTest::newRow("a speaker before a person") << "미" << "" << QStringList{"화자 2"} << "화자 2";
        // The suggestion only moves P-J to the front of the people; speakers still precede it, and
        // an empty query still highlights nothing.
        QTest::newRow("suggested person first") << "" << "P-J" << QStringList{"화자 1", "화자 2", "@철", "P-J", "P-E", "P-AB"} << "";
        QTest::newRow("suggested person highlighted") << "지" << "P-J" << QStringList{"P-J"} << "P-J";
        QTest::newRow("nothing matches") << "zz" << "" << QStringList{} << "";
    }
    void matching() {
        QFETCH(QString, query);
        QFETCH(QString, near);
        QFETCH(QStringList, expected);
        QFETCH(QString, highlighted);
        // Named from 화자 3's turn: the typed-name speaker "@철" stays among the others.
        const NamerTarget t{QStringLiteral("화자 3"), {QStringLiteral("e0:4")}};
        // An empty column becomes nullopt, so those rows run with no suggestion at all. The flag
        // is the remember setting, and people are listed only when it is on.
        const NamerMatches m = NamerLogic::matches(namedMeeting(), t, people, near.isEmpty() ? std::nullopt : std::optional(near),
                                                   true, query);
        // "민수" is listed by its name; the matching checks the key list.
        QCOMPARE(keys(m), expected);
        QCOMPARE(m.highlighted.value_or(QString()), highlighted);
    }

    void peopleOnlyWhenRemembering() {
        const NamerTarget t{QStringLiteral("화자 3"), {}};
        QVERIFY(NamerLogic::matches(namedMeeting(), t, people, std::nullopt, false, {}).people.isEmpty());
        // A person already linked to a voice of this meeting is not offered again.
        SavedMeeting m = namedMeeting();
        (*m.voices)[1].person = QStringLiteral("P-J");
        // "지" would find 지민 if the link were absent, and none of the speaker names contains it, so
        // the empty list comes from the link alone.
        QCOMPARE(keys(NamerLogic::matches(m, t, people, std::nullopt, true, QStringLiteral("지"))), QStringList{});
    }

    void moving_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");  // "-" for ignored
        QTest::newRow("down from nothing") << "" << "" << 1 << "화자 1";
        // With nothing current, a step down enters at the first candidate and a step up at the
        // last.
        QTest::newRow("up from nothing") << "" << "" << -1 << "P-J";
        QTest::newRow("down") << "" << "화자 2" << 1 << "@철";
        QTest::newRow("down at the end stays") << "" << "P-J" << 1 << "P-J";
        QTest::newRow("up at the start stays") << "" << "화자 1" << -1 << "화자 1";
        // "미" leaves 화자 2 as the only candidate and highlights it, so the step down is held at the
        // end.
        QTest::newRow("from the highlight") << "미" << "" << 1 << "화자 2";
        QTest::newRow("a vanished choice starts again") << "" << "화자 9" << -1 << "P-J";
        QTest::newRow("no candidates: ignored") << "zz" << "" << 1 << "-";
    }
    void moving() {
        QFETCH(QString, query);
        QFETCH(QString, chosen);
        QFETCH(int, step);
        QFETCH(QString, expected);
        const NamerTarget t{QStringLiteral("화자 3"), {}};
        const NamerMatches m = NamerLogic::matches(namedMeeting(), t, people, std::nullopt, true, query);
        const auto next = NamerLogic::move(m, chosen.isEmpty() ? std::nullopt : std::optional(chosen), step);
        QCOMPARE(next.value_or(QStringLiteral("-")), expected);
    }

    void submitting_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");  // kind:value, or "-" for nothing
        QTest::newRow("blank query, nothing current") << "  " << "" << "-";
        QTest::newRow("chosen speaker") << "" << "화자 2" << "speaker:화자 2";
        QTest::newRow("chosen person") << "" << "P-E" << "person:P-E";
        QTest::newRow("highlighted speaker") << "미나" << "" << "speaker:화자 2";
        // The spaces around a typed name stay in the pick, though a query of spaces alone gives no
        // pick.
        QTest::newRow("typed name as entered") << " 영희 " << "" << "typed: 영희 ";
        // A choice that vanished under the arrow keys counts as none: the highlight, else
        // the typed name, never a person pick of a speaker key.
        QTest::newRow("stale choice takes the highlight") << "미" << "화자 9" << "speaker:화자 2";
        QTest::newRow("stale choice takes the typed name") << "영희" << "화자 9" << "typed:영희";
        QTest::newRow("stale choice, blank query") << "" << "화자 9" << "-";
    }
    void submitting() {
        QFETCH(QString, query);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        const NamerTarget t{QStringLiteral("화자 3"), {}};
        const NamerMatches m = NamerLogic::matches(namedMeeting(), t, people, std::nullopt, true, query);
        const auto pick = NamerLogic::submit(m, chosen.isEmpty() ? std::nullopt : std::optional(chosen), query);
        QString got = QStringLiteral("-");
        if (pick) {
            // Indexed by the numeric value of the pick's kind, so the order here must follow the
            // enum: typed is 0, speaker 1, person 2. A reordered or added kind needs the same
            // change here.
            const char* kinds[] = {"typed", "speaker", "person"};
            got = QString::fromLatin1(kinds[int(pick->kind)]) + QLatin1Char(':') + pick->value;
        }
        QCOMPARE(got, expected);
    }

    void scope() {
        // An empty result from pickLines means the pick applies to the whole speaker; a filled one
        // limits it to those lines.
        const SavedMeeting m = namedMeeting();
        // From a speaker chip: no lines, no bar, picks name the whole speaker.
        const NamerTarget chip{QStringLiteral("화자 1"), {}};
        QVERIFY(!NamerLogic::showsScope(m, chip));
        // The last argument is the choice of the whole speaker. Even when it is false the result
        // is empty here, because the choice counts only where the bar is shown.
        QCOMPARE(NamerLogic::pickLines(m, chip, false), QStringList{});
        // A turn holding every line of its speaker: no bar either.
        const NamerTarget whole{QStringLiteral("화자 2"), {QStringLiteral("e0:2")}};
        QVERIFY(!NamerLogic::showsScope(m, whole));
        QCOMPARE(NamerLogic::pickLines(m, whole, false), QStringList{});
        // A turn of a speaker who also speaks elsewhere.
        const NamerTarget turn{QStringLiteral("화자 1"), {QStringLiteral("e0:1")}};
        // 화자 1 also speaks in e0:3, which this turn does not hold, so there is a real choice
        // between the turn and the speaker.
        QVERIFY(NamerLogic::showsScope(m, turn));
        QVERIFY(!NamerLogic::lineScope(m, turn, true));
        QVERIFY(NamerLogic::lineScope(m, turn, false));
        QCOMPARE(NamerLogic::pickLines(m, turn, true), QStringList{});
        QCOMPARE(NamerLogic::pickLines(m, turn, false), QStringList{"e0:1"});
        // The label uses the given name 민수 rather than the key 화자 1.
        QCOMPARE(NamerLogic::allLabel(m, turn), QString("민수 전체"));
        QCOMPARE(NamerLogic::otherNote(true), QString("이 말만 이 사람으로 바꿔요"));
        QCOMPARE(NamerLogic::otherNote(false), QString("같은 사람이면 합쳐요"));
    }

    void footers_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");  // the voice's given name, or none
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("lineScope");
        QTest::addColumn<QString>("footer");
        const QString again = QStringLiteral(" 다음 회의부터도 이 사람을 알아봐요.");
        // The particle follows the sound of the last syllable: 로 after a vowel or ㄹ, 으로 after
        // other consonants. A digit counts as it is read, so 1 (일) takes 로 and 3 (삼) takes 으로.
        QTest::newRow("화자 1 takes 로") << "화자 1" << "" << false << false << "화자 1로 나온 말을 모두 바꿔요.";
        QTest::newRow("화자 3 takes 으로") << "화자 3" << "" << false << false << "화자 3으로 나온 말을 모두 바꿔요.";
        QTest::newRow("민수 takes 로, remembering") << "화자 1" << "민수" << true << false
                                                << QString("민수로 나온 말을 모두 바꿔요.") + again;
        QTest::newRow("지민 takes 으로") << "화자 1" << "지민" << false << false << "지민으로 나온 말을 모두 바꿔요.";
        // 철 ends in ㄹ and so takes 로. The sentence about later meetings is left out although
        // remember is true.
        QTest::newRow("a typed name never remembers") << "@철" << "" << true << false << "철로 이름 붙인 말을 모두 바꿔요.";
        // Remember is true here as well, but a change to single lines does not add the sentence
        // about later meetings.
        QTest::newRow("line scope") << "화자 1" << "민수" << true << true << "이 말만 바꿔요. 나머지는 그대로예요.";
    }
    void footers() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(bool, remember);
        QFETCH(bool, lineScope);
        QFETCH(QString, footer);
        SavedMeeting m = namedMeeting();
        // Drops the given names 민수 and 미나, so a row without a name shows the bare key. Assigning
        // an empty list also keeps the optional filled for the append below.
        m.voices = QList<VoiceEntry>{};
        if (!name.isEmpty())
            m.voices->append(VoiceEntry{key, name, std::nullopt, std::nullopt});
        // 화자 1's first turn when the line scope is asked for, else the whole speaker.
        const NamerTarget t{key, lineScope ? QStringList{QStringLiteral("e0:1")} : QStringList{}};
        QCOMPARE(NamerLogic::footer(m, t, !lineScope, remember), footer);
    }

    void rememberingIsOnWhenMissing() {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        // Has to come before the first set: it checks the answer while nothing is stored under the
        // key, in a settings file inside a fresh directory.
        QVERIFY(NamerLogic::remembers(defaults));
        defaults.set(QStringLiteral("rememberPeople"), false);
        QVERIFY(!NamerLogic::remembers(defaults));
        defaults.set(QStringLiteral("rememberPeople"), true);
        QVERIFY(NamerLogic::remembers(defaults));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition.
VELMO_TEST_CLASS(NamerLogicTest)
#include "NamerLogicTest.moc"
