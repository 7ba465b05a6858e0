/*
 * Pins down the JSON form of a stored meeting, both writing it and the two ways of reading it:
 * decode() from bytes and fromJson() from a parsed object. One richly filled record,
 * fullMeeting(), is the base; tests encode it, change a field, a member or some bytes, and check
 * that the result reads back equal or is refused with a JsonError. A further group covers partial
 * reads, which leave words or whole lines in the file, and the rule that such a record knows it is
 * incomplete. The last tests cover the ids that meetings are given.
 */
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

#include "archive/records/SavedMeeting.h"
#include "support/TestMain.h"
#include "ArchiveTestUtil.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// The source folder is put in when the test is built and joined to the path as adjacent string
// literals, so it must be a literal itself. The fixture is then found whatever folder the test is
// run from.
QString fixturePath(const char* name) {
    return QStringLiteral(VELMO_SOURCE_DIR "/tests/archive/fixtures/") + QLatin1String(name);
}

// Every field and every nested type with every optional member present.
SavedMeeting fullMeeting() {
    // This record and full-meeting.json must change together, since the first test compares them
    // byte for byte. Other tests search its encoded text for particular values or reach into it by
    // index. Times are whole seconds because fractions are not written.
    SavedMeeting m = meeting(QStringLiteral("20260305-150500"), utc(2026, 3, 5, 6, 5), utc(2026, 3, 5, 6, 47, 30));
    m.mode = QStringLiteral("remote");
    // The quotes here and the line break in the summary below need escaping in JSON, so the byte
    // comparison covers that as well.
    m.title = QStringLiteral("주간 회의 / \"배포\"");
    m.titleEdited = true;
    m.notes = SavedMeeting::Notes::failed;
    m.notesProblem = QStringLiteral("앱이 꺼졌어요");
    m.summary = {QStringLiteral("배포는 목요일"), QStringLiteral("line\nbreak")};
    m.ledger = {LedgerEntry{QStringLiteral("commitment"), QStringLiteral("견적서 보내기"), QStringLiteral("화자 1"),
                            QStringLiteral("금요일"), true},
                LedgerEntry{QStringLiteral("decision"), QStringLiteral("목요일 배포"), std::nullopt, std::nullopt, false}};
    SavedQuestion q;
    q.id = QStringLiteral("v3");
    q.question = QStringLiteral("배포는 언제죠?");
    q.asker = QStringLiteral("typed");
    q.at = utc(2026, 3, 5, 6, 10);
    q.answer = QStringLiteral("목요일에 배포해요 [1].");
    Card full;
    full.id = QStringLiteral("c1");
    full.path = QStringLiteral("src/deploy.md");
    full.kind = QStringLiteral("code");
    full.source = QStringLiteral("github");
    full.byline = QStringLiteral("by 민지");
    full.url = QStringLiteral("https://example.com/a/b");
    full.lineStart = 3;
    full.lineEnd = 9;
    full.title = QStringLiteral("Deploy");
    full.snippet = QString();
    full.score = 0.75;
    full.githubUrl = QStringLiteral("https://github.com/o/r");
    full.localPath = QStringLiteral("/home/u/r/src/deploy.md");
    full.chunk = 42;
    full.repeat = false;
    // The second card sets only four members, so the fixture holds a bare card beside a full one.
    // Rows that damage cards/0 or cards/1 depend on this order.
    Card bare;
    bare.id = QStringLiteral("c2");
    bare.path = QStringLiteral("notes");
    bare.kind = QStringLiteral("notion");
    bare.title = QStringLiteral("Notes");
    q.cards = {full, bare};
    // 42 is the chunk of the first card and 7 belongs to neither, yet both must come back: reading
    // doesn't check the cited numbers against the cards.
    q.cited = {42, 7};
    q.unanswered = false;
    q.noSource = true;
    q.voice = QStringLiteral("화자 2");
    m.questions = {q};
    TranscriptLine a = line(QStringLiteral("e0:u1"), utc(2026, 3, 5, 6, 6), QStringLiteral("안녕하세요"),
                            QStringLiteral("화자 1"), QStringLiteral("민지"));
    a.speaker = Speaker::them;
    a.question = true;
    a.audioAt = 61250;
    a.words = QList<SpokenWord>{{QStringLiteral("안녕하세요"), 61250, 62000}};
    // The bare line, beside one with every extra member. The two together are the count of 2 that
    // the tests of partial reads expect.
    TranscriptLine b = line(QStringLiteral("e1:u2"), utc(2026, 3, 5, 6, 7), QStringLiteral("네"));
    m.transcript = {a, b};
    m.voices = QList<VoiceEntry>{{QStringLiteral("화자 1"), QStringLiteral("민지"), QStringLiteral("P-1"), std::nullopt},
                                 {QStringLiteral("화자 3"), std::nullopt, std::nullopt, QStringLiteral("화자 1")}};
    m.pinned = true;
    m.recording = SavedMeeting::Recording::kept;
    // numbersAsTheFormatWants finds this number by its text, 2550.5, to swap in one that is too
    // large. Another value here would leave that test changing nothing.
    m.recordingSeconds = 2550.5;
    // linesLeftOnDiskAreCounted uses the key of this list to find where the transcript ends in the
    // encoded text, so it has to be present.
    m.unheard = QList<AudioSpan>{{1000, 2500}};
    m.unheardReason = QStringLiteral("이번 달 AI 사용량을 다 썼어요");
    return m;
}

}  // namespace

class SavedMeetingJsonTest : public QObject {
    Q_OBJECT
private slots:
    void fullRecordRoundTripsByteExact() {
        const QByteArray fixture = readFile(fixturePath("full-meeting.json"));
        QVERIFY(!fixture.isEmpty());
        const SavedMeeting decoded = SavedMeeting::decode(fixture);
        QVERIFY(decoded == fullMeeting());
        // The file may end in a line break, which encode() doesn't write, so the fixture is
        // trimmed first.
        QCOMPARE(decoded.encode(), fixture.trimmed());
        // Both records are encoded because equality passes over the revision: a decoded record
        // could compare equal and still be written differently.
        QCOMPARE(fullMeeting().encode(), fixture.trimmed());
    }

    // A list reads a meeting without its lines: they are counted, everything else is read
    // as in full, and what the lines hold (strings with brackets, quotes and commas,
    // nested words) never throws the count off.
    void linesLeftOnDiskAreCounted_data() {
        QTest::addColumn<QByteArray>("transcript");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << QByteArray("[]") << 0;
        QTest::newRow("none, spaced") << QByteArray("[ \n ]") << 0;
        QTest::newRow("one") << QByteArray("[{\"key\":\"a\"}]") << 1;
        // Whether a quote closes a string depends on the backslashes before it. In the second line
        // two backslashes make one escaped backslash and the quote closes the text; in the third,
        // three of them escape the quote too, so the bracket after it is still text. Anything else
        // would miss the count of 3.
        QTest::newRow("strings that look like structure")
            << QByteArray("[{\"text\":\"], [{,\\\"}\"},{\"text\":\"\\\\\"}, {\"t\":\"\\\\\\\"]\"}]") << 3;
        // Only elements of the outer list count: the objects and commas inside the words add
        // nothing, which leaves 2.
        QTest::newRow("nested words") << QByteArray("[{\"words\":[{\"a\":[1,2]},{\"b\":{}}]},{\"words\":[]}]") << 2;
        QTest::newRow("Korean and escapes") << QByteArray("[{\"text\":\"말\\u0041,\"} , {\"text\":\"네\"}]") << 2;
    }

    void linesLeftOnDiskAreCounted() {
        QFETCH(QByteArray, transcript);
        QFETCH(int, count);
        SavedMeeting m = fullMeeting();
        QByteArray bytes = m.encode();
        const qsizetype from = bytes.indexOf("\"transcript\"");
        const qsizetype to = bytes.indexOf("\"unheard\"");
        QVERIFY(from > 0 && to > from);
        // Swaps the written transcript for the row's, and puts back the comma and indent that
        // stood before the next key. The row's lines lack members that a full read demands, such
        // as question; a read that only counts doesn't look for them.
        bytes.replace(from, to - from, "\"transcript\": " + transcript + ",\n    ");
        const SavedMeeting listed = SavedMeeting::decode(bytes, SavedMeeting::Words::linesLeftOnDisk);
        QCOMPARE(listed.linesOnDisk, count);
        QCOMPARE(listed.hasLines(), count > 0);
        // What is expected is the whole record with an empty transcript and the count in its
        // place, so the comparison also proves that the members on both sides of the transcript
        // were read.
        m.transcript.clear();
        m.linesOnDisk = count;
        QVERIFY(listed == m);
    }

    // Transcripts long enough to be passed over in blocks, with text that looks like
    // structure and escapes falling anywhere in a block: the count is always the lines'.
    void linesLeftOnDiskAreCountedInAnyText() {
        // The fixed seed gives the same texts on each run, so a round that fails can be repeated.
        QRandomGenerator rng(18);
        const QStringList plain{"말", "네", "[", "]", "{", "}", ",", " ", ":", "abc", "배포는 목요일"};
        const QStringList escaping{"\"", "\\", "\n", "\\\"", "\t"};
        for (int round = 0; round < 300; ++round) {
            SavedMeeting m = fullMeeting();
            m.transcript.clear();
            // One round in three, 100 of the 300, uses only pieces that need no escape. In the
            // others about one piece in four is a quote, a backslash or a control character.
            const bool escapes = round % 3 != 0;
            const int count = int(rng.bounded(40));
            for (int i = 0; i < count; ++i) {
                QString text;
                for (int n = int(rng.bounded(30)); n > 0; --n)
                    text += escapes && rng.bounded(4) == 0 ? escaping.at(int(rng.bounded(int(escaping.size()))))
                                                           : plain.at(int(rng.bounded(int(plain.size()))));
                TranscriptLine l = line(QString("e0:%1").arg(i), utc(2026, 3, 5, 6, 6), text, text.left(3));
                // About half the lines carry words, one of which is an opening bracket and brace,
                // so misleading text also appears a level deeper than the line's own.
                if (rng.bounded(2))
                    l.words = QList<SpokenWord>{{text.right(5), 10, 20}, {"[{", 30, 40}};
                m.transcript.append(l);
            }
            const SavedMeeting listed = SavedMeeting::decode(m.encode(), SavedMeeting::Words::linesLeftOnDisk);
            QCOMPARE(listed.linesOnDisk, count);
            // withLinesOnDisk() makes the list's form from a record in memory. It must equal what
            // the counting read makes from the bytes, or the two would differ for one and the same
            // meeting.
            QVERIFY(listed == m.withLinesOnDisk());
        }
    }

    // Whether lines or words were left in the file, answered on every road a record takes
    // (read in full, with its words or its lines left there, the rest taken back from a read
    // in full or from one that left the words there too, the list's form of it) as its lines
    // say: the library reads back what is left before it writes, so a record that said
    // nothing was left would lose it.
    void whatWasLeftInTheFileIsAlwaysKnown() {
        const QByteArray bytes = fullMeeting().encode();
        const SavedMeeting read = SavedMeeting::decode(bytes);
        const SavedMeeting wordsLeft = SavedMeeting::decode(bytes, SavedMeeting::Words::leftOnDisk);
        const SavedMeeting linesLeft = SavedMeeting::decode(bytes, SavedMeeting::Words::linesLeftOnDisk);
        // Takes the record by value, so each road fills its own copy and the partial reads above
        // stay partial for the roads that follow.
        const auto taken = [](SavedMeeting m, const SavedMeeting& whole) {
            m.takeFromDisk(whole);
            return m;
        };
        const QList<std::pair<const char*, SavedMeeting>> roads{
            {"read in full", read},
            {"its words left", wordsLeft},
            {"its lines left", linesLeft},
            {"its words taken back", taken(wordsLeft, read)},
            {"its lines taken back, words left", taken(linesLeft, wordsLeft)},
            {"then its words taken back", taken(taken(linesLeft, wordsLeft), read)},
            {"its lines taken back in full", taken(linesLeft, read)},
            {"listed after its words were left", wordsLeft.withLinesOnDisk()},
            {"listed after it was read in full", read.withLinesOnDisk()},
        };
        for (const auto& [road, m] : roads) {
            // Works the answer out afresh from the lines, for partlyOnDisk() to be held against: a
            // count of lines not read, or a line whose words were not.
            const bool left = m.linesOnDisk > 0 || std::any_of(m.transcript.cbegin(), m.transcript.cend(),
                                                               [](const TranscriptLine& l) { return l.wordsOnDisk; });
            QVERIFY2(m.partlyOnDisk() == left, road);
        }
        // The loop proves only that two answers agree, and would pass if both were false
        // throughout. These three fix the answer itself for a read without words, one made whole
        // again, and one whose lines came back still without their words.
        QVERIFY(wordsLeft.partlyOnDisk());
        QVERIFY(!taken(wordsLeft, read).partlyOnDisk());
        QVERIFY(taken(linesLeft, wordsLeft).partlyOnDisk());
    }

    void aRecordWithoutItsLinesIsNeverEncoded() {
        // Written as it stands it would empty the file's transcript.
        const SavedMeeting listed = SavedMeeting::decode(fullMeeting().encode(), SavedMeeting::Words::linesLeftOnDisk);
        QCOMPARE(listed.linesOnDisk, 2);
        QVERIFY(listed.partlyOnDisk());
        QVERIFY_THROWS_EXCEPTION(json::JsonError, listed.encode());
        // A broken transcript passes the list (nothing of it is read) and fails in full.
        QByteArray broken = fullMeeting().encode();
        // A stray number after a text breaks the JSON while its quotes and brackets still balance,
        // so the counting read finds 2 lines where the full read fails.
        broken.replace("\"안녕하세요\",", "\"안녕하세요\" 5,");
        QCOMPARE(SavedMeeting::decode(broken, SavedMeeting::Words::linesLeftOnDisk).linesOnDisk, 2);
        QVERIFY_THROWS_EXCEPTION(json::JsonError, SavedMeeting::decode(broken));
        // An unclosed transcript does not pass.
        QByteArray cut = fullMeeting().encode();
        // The bytes stop just before the unheard key, past the transcript's list, so the
        // document's own object is left open. Skipping the lines doesn't excuse the read from
        // reaching the document's end.
        cut.truncate(cut.indexOf("\"unheard\""));
        QVERIFY_THROWS_EXCEPTION(json::JsonError, SavedMeeting::decode(cut, SavedMeeting::Words::linesLeftOnDisk));
    }

    void minimalRecordWritesOnlyRequiredKeys() {
        SavedMeeting m = meeting(QStringLiteral("20260101-210307"), utc(2026, 1, 1, 12, 3, 7));
        m.notes = SavedMeeting::Notes::waiting;
        // Parsed with Qt's reader and not with decode(), so the keys seen are those really
        // written. QJsonObject returns them sorted, which is why the expected list is in
        // alphabetical order.
        const QJsonObject o = QJsonDocument::fromJson(m.encode()).object();
        QCOMPARE(o.keys(), (QStringList{"id", "ledger", "mode", "notes", "questions", "start", "summary", "titleEdited",
                                        "transcript", "version"}));
        // An empty list is still written, as these keys are required: a record without them would
        // be refused when read.
        QCOMPARE(o.value("ledger").toArray().size(), 0);
        QVERIFY(SavedMeeting::decode(m.encode()) == m);
    }

    // The meeting's revision is written once raised, and read by both readers; a record
    // an earlier version left has none and reads at 0. Two records of the same content are
    // equal whatever their revisions.
    void theRevisionIsKeptAndAnEarlierRecordReadsAtZero() {
        SavedMeeting m = fullMeeting();
        // Revision 0 is left out of the bytes, which keeps a record that was never raised
        // identical to the fixture.
        QVERIFY(!m.encode().contains("\"revision\""));
        QCOMPARE(SavedMeeting::decode(m.encode()).revision.value, 0);
        QCOMPARE(SavedMeeting::fromJson(m.toJson()).revision.value, 0);
        m.revision.value = 42;
        const QJsonObject o = QJsonDocument::fromJson(m.encode()).object();
        QCOMPARE(o.value("revision").toInteger(), 42);
        for (const SavedMeeting::Words words :
             {SavedMeeting::Words::read, SavedMeeting::Words::leftOnDisk, SavedMeeting::Words::linesLeftOnDisk})
            QCOMPARE(SavedMeeting::decode(m.encode(), words).revision.value, 42);
        QCOMPARE(SavedMeeting::fromJson(o).revision.value, 42);
        // The revision is 42 on one side and 0 on the other. Code that has to notice a new
        // revision can't rely on comparing records.
        QVERIFY(m == fullMeeting());
    }

    void fractionsOfASecondAreNotWrittenNorRead() {
        SavedMeeting m = meeting(QStringLiteral("20260101-100000"), utc(2026, 1, 1, 10).addMSecs(750));
        const SavedMeeting back = SavedMeeting::decode(m.encode());
        QCOMPARE(back.start, utc(2026, 1, 1, 10));
        // The 750 ms are gone after one round trip, so a record whose times have fractions never
        // equals what is read back. Times have to be cut to the second before such a comparison.
        QVERIFY(!(back == m));
        QByteArray withFraction = m.encode().replace("10:00:00Z", "10:00:00.750Z");
        QVERIFY_THROWS_EXCEPTION(json::JsonError, SavedMeeting::decode(withFraction));
    }

    void badMembersMakeTheDocumentUnreadable_data() {
        QTest::addColumn<QString>("path");     // "a/b/0/c": object keys and array indexes
        QTest::addColumn<QJsonValue>("value");  // Undefined: remove the member
        // Undefined marks removal because null is a value a document can really hold; an end of
        // null, for one, is read as no end.
        const QJsonValue gone(QJsonValue::Undefined);
        // The same ten keys that a minimal record writes: whatever is always written is also
        // demanded on reading.
        for (const char* key : {"version", "id", "mode", "start", "titleEdited", "notes", "summary", "ledger",
                                "questions", "transcript"})
            QTest::addRow("missing %s", key) << QString(key) << gone;
        QTest::newRow("version with fraction") << "version" << QJsonValue(1.5);
        QTest::newRow("titleEdited as text") << "titleEdited" << QJsonValue("true");
        QTest::newRow("unknown notes") << "notes" << QJsonValue("pending");
        QTest::newRow("unknown recording") << "recording" << QJsonValue("lost");
        QTest::newRow("end not a date") << "end" << QJsonValue("yesterday");
        QTest::newRow("pinned as number") << "pinned" << QJsonValue(1);
        QTest::newRow("summary item not text") << "summary/0" << QJsonValue(3);
        QTest::newRow("ledger done missing") << "ledger/0/done" << gone;
        QTest::newRow("question cited not integer") << "questions/0/cited/0" << QJsonValue(1.5);
        QTest::newRow("card lineStart missing") << "questions/0/cards/0/lineStart" << gone;
        QTest::newRow("card title missing") << "questions/0/cards/1/title" << gone;
        QTest::newRow("card not an object") << "questions/0/cards/1" << QJsonValue("c2");
        QTest::newRow("card id as number") << "questions/0/cards/0/id" << QJsonValue(1);
        QTest::newRow("card lineEnd with fraction") << "questions/0/cards/0/lineEnd" << QJsonValue(12.5);
        QTest::newRow("card url as number") << "questions/0/cards/0/url" << QJsonValue(7);
        QTest::newRow("card score as text") << "questions/0/cards/0/score" << QJsonValue("0.9");
        QTest::newRow("card chunk with fraction") << "questions/0/cards/0/chunk" << QJsonValue(3.5);
        QTest::newRow("card repeat as number") << "questions/0/cards/0/repeat" << QJsonValue(1);
        QTest::newRow("line question missing") << "transcript/0/question" << gone;
        QTest::newRow("line unknown speaker") << "transcript/0/speaker" << QJsonValue("Me");
        QTest::newRow("word end as text") << "transcript/0/words/0/end" << QJsonValue("62000");
        QTest::newRow("voice key missing") << "voices/0/key" << gone;
        QTest::newRow("unheard start missing") << "unheard/0/start" << gone;
    }

    void badMembersMakeTheDocumentUnreadable() {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QJsonObject root = fullMeeting().toJson();
        const QStringList parts = path.split('/');
        // Rebuild the document with the one member changed.
        std::function<QJsonValue(QJsonValue, int)> change = [&](QJsonValue node, int depth) -> QJsonValue {
            // Goes down one part of the path at a time and rebuilds each level on the way back,
            // since Qt's JSON values are copies and a change deep inside wouldn't reach the root.
            // For questions/0/cited/0 it passes an object, a list, an object and a list, and puts
            // 1.5 in the last.
            const QString part = parts.at(depth);
            const bool last = depth == parts.size() - 1;
            if (node.isArray()) {
                QJsonArray a = node.toArray();
                const int i = part.toInt();
                // A list element can be replaced but not removed here, so a row that removes
                // something must end in an object's key.
                a[i] = last ? value : change(a.at(i), depth + 1);
                return a;
            }
            QJsonObject o = node.toObject();
            if (last && value.isUndefined())
                o.remove(part);
            else
                o[part] = last ? value : change(o.value(part), depth + 1);
            return o;
        };
        const QJsonObject broken = change(root, 0).toObject();
        QVERIFY_THROWS_EXCEPTION(json::JsonError, SavedMeeting::fromJson(broken));
        // The loading path reads the bytes itself: it must refuse the same documents.
        QVERIFY_THROWS_EXCEPTION(json::JsonError, SavedMeeting::decode(QJsonDocument(broken).toJson()));
        // The control: the unchanged document, sent the same way, reads back whole. The refusals
        // above are therefore due to the one changed member and not to the way the bytes were
        // made.
        QVERIFY(SavedMeeting::decode(QJsonDocument(root).toJson()) == fullMeeting());
    }

    void bytesFromOtherWriters() {
        // Escaped slashes, \u escapes and compact spacing read like the indented form.
        QByteArray bytes = QJsonDocument(fullMeeting().toJson()).toJson(QJsonDocument::Compact);
        bytes.replace("https://github.com/o/r", "https:\\/\\/github.com\\/o\\/r");
        bytes.replace("\"Deploy\"", "\"D\\u0065ploy \\ud83d\\ude00\"");
        const SavedMeeting m = SavedMeeting::decode(bytes);
        QCOMPARE(*m.questions.first().cards.first().githubUrl, QString("https://github.com/o/r"));
        QCOMPARE(m.questions.first().cards.first().title, QString::fromUtf8("Deploy \xF0\x9F\x98\x80"));
        // In turn: a list where an object is due, text after the end, a number with a leading
        // zero, bytes that are not valid UTF-8, and 100,000 open brackets. The last must end in a
        // JsonError too, so the reader can't go one call deeper for each bracket without a bound.
        for (const QByteArray& bad : {QByteArray("[]"), QByteArray("{\"a\":1} x"), QByteArray("{\"a\":01}"),
                                      QByteArray("{\"a\":\"\xC0\xAF\"}"), QByteArray(100000, '[')})
            QVERIFY_THROWS_EXCEPTION(json::JsonError, SavedMeeting::decode(bad));
    }

    // A short text that comes back, in the same record or the next one read on the thread,
    // is the same string, shared; every text reads as written, short or long, however many.
    void repeatedShortTextsAreShared_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shared");
        QTest::newRow("a kind") << "code" << true;
        QTest::newRow("a speaker") << "화자 1" << true;
        QTest::newRow("escapes") << "a \"b\"\n\u00e9 \U0001F600" << true;
        QTest::newRow("an address") << "https://github.com/acme/app/blob/main/docs/guide-0.md" << true;
        QTest::newRow("128 bytes") << QString(128, 'x') << true;
        // The limit is counted in UTF-8 bytes, not letters: 40 Korean letters of 3 bytes each and
        // 8 ASCII ones make 128, the longest text still shared. One byte more and each reading
        // makes its own string.
        QTest::newRow("40 Korean letters and 8 more, 128 bytes") << (QString(40, QChar(0xAC00)) + "12345678") << true;
        QTest::newRow("129 bytes") << QString(129, 'x') << false;
        QTest::newRow("a sentence")
            << "다음 주 목요일까지 견적서를 보내고 배포 일정을 다시 잡기로 했어요. 디자인 리뷰는 그 다음 주 화요일에 하기로 했어요" << false;
    }

    void repeatedShortTextsAreShared() {
        QFETCH(QString, text);
        QFETCH(bool, shared);
        SavedMeeting m = fullMeeting();
        // The text stands twice with another between, so sharing has to outlast a different string
        // and not just compare with the one before.
        m.summary = {text, QStringLiteral("사이"), text};
        const SavedMeeting first = SavedMeeting::decode(m.encode());
        const SavedMeeting second = SavedMeeting::decode(m.encode());
        QCOMPARE(first.summary, m.summary);
        QCOMPARE(second.summary, m.summary);
        // Equal data pointers mean one shared buffer. Both records are still alive here, so memory
        // freed and handed out again can't make two separate strings look shared.
        QCOMPARE(first.summary.at(0).constData() == first.summary.at(2).constData(), shared);
        QCOMPARE(first.summary.at(0).constData() == second.summary.at(0).constData(), shared);
    }

    void manyShortTextsReadAsWritten() {
        // More texts than the thread keeps: each one still reads as written.
        SavedMeeting m = fullMeeting();
        m.summary.clear();
        // 1500 different texts, each met again 1500 items later. The second decode starts with
        // whatever the first left on the thread, and must still not mix the texts up.
        for (int i = 0; i < 3000; ++i)
            m.summary << QStringLiteral("요약 %1").arg(i % 1500);
        QCOMPARE(SavedMeeting::decode(m.encode()).summary, m.summary);
        QCOMPARE(SavedMeeting::decode(m.encode()).summary, m.summary);
    }

    void lenientReadingWhereTheFormatAllows() {
        QJsonObject o = fullMeeting().toJson();
        o.insert("end", QJsonValue::Null);
        o.insert("pinned", false);
        o.insert("extra", "ignored");
        o.insert("mode", "hybrid");  // read unchecked
        // 15:05 at nine hours ahead is 06:05 UTC, the same instant as before: an offset is
        // accepted on reading and converted.
        o.insert("start", "2026-03-05T15:05:00+09:00");
        const SavedMeeting m = SavedMeeting::fromJson(o);
        QVERIFY(!m.end);
        // Unpinned is no "pinned" at all: a false read is not written back, by either reader.
        QVERIFY(!m.pinned);
        QVERIFY(!SavedMeeting::decode(QJsonDocument(o).toJson()).pinned);
        QVERIFY(!QJsonDocument::fromJson(m.encode()).object().contains("pinned"));
        QCOMPARE(m.mode, QString("hybrid"));
        QCOMPARE(m.start, utc(2026, 3, 5, 6, 5));
        QVERIFY(!QJsonDocument::fromJson(m.encode()).object().contains("extra"));
    }

    void snakeCaseCardsMakeTheFileUnreadable() {
        QByteArray bytes = fullMeeting().encode();
        // Unknown keys are ignored, so the renamed one alone would do no harm. The read fails
        // because lineStart is now missing.
        bytes.replace("\"lineStart\"", "\"line_start\"");
        QVERIFY_THROWS_EXCEPTION(json::JsonError, SavedMeeting::decode(bytes));
    }

    void numbersAsTheFormatWants() {
        SavedMeeting m = fullMeeting();
        m.recordingSeconds = 120.0;
        // A whole number of seconds is written without a decimal part and still reads back as the
        // double 120.0.
        QVERIFY(m.encode().contains("\"recordingSeconds\" : 120,"));
        QCOMPARE(SavedMeeting::decode(m.encode()).recordingSeconds, std::optional<double>(120.0));
        // JSON has no infinity and no NaN. Encoding throws, so no file is written that decode()
        // would then refuse. The record is made anew before the NaN check, because the infinity
        // would throw by itself.
        m.recordingSeconds = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(json::JsonError, m.encode());
        m = fullMeeting();
        m.questions[0].cards[0].score = std::nan("");
        QVERIFY_THROWS_EXCEPTION(json::JsonError, m.encode());
        // A number too large for a double is no number at all.
        QByteArray huge = fullMeeting().encode().replace("2550.5", "1e400");
        QVERIFY_THROWS_EXCEPTION(json::JsonError, SavedMeeting::decode(huge));
    }

    void identifiers_data() {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("id");
        // One instant gives different ids by zone: 21:03:07 in Seoul is 12:03:07 in UTC. In New
        // York in July, four hours behind, 04:00:01 UTC is one second past midnight.
        QTest::newRow("evening in Seoul") << kst(2026, 1, 1, 21, 3, 7) << QByteArray("Asia/Seoul") << "20260101-210307";
        QTest::newRow("same instant in UTC") << kst(2026, 1, 1, 21, 3, 7) << QByteArray("UTC") << "20260101-120307";
        QTest::newRow("past midnight in New York") << utc(2026, 7, 1, 4, 0, 1) << QByteArray("America/New_York")
                                                   << "20260701-000001";
    }

    void identifiers() {
        QFETCH(QDateTime, start);
        QFETCH(QByteArray, zone);
        QFETCH(QString, id);
        QCOMPARE(SavedMeeting::makeId(start, QTimeZone(zone)), id);
        // What makeId() produces must pass the check on ids, or a new meeting would be refused
        // under its own name.
        QVERIFY(SavedMeeting::isValidId(id));
    }

    void onlyDateFormedIdsNameFiles_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "20260101-210307" << true;
        // A number after the seconds tells apart ids that share a second. The rows accept 2 and 12
        // and refuse 0.
        QTest::newRow("second of the second") << "20260101-210307-2" << true;
        QTest::newRow("twelfth") << "20260101-210307-12" << true;
        QTest::newRow("parent folder") << "../20260101-210307" << false;
        QTest::newRow("slash") << "2026/0101-210307" << false;
        // In many regular expressions a dollar sign also matches just before a final line break,
        // so a pattern ending in one would let this id through. The whole text has to match.
        QTest::newRow("trailing newline") << "20260101-210307\n" << false;
        QTest::newRow("suffix zero") << "20260101-210307-0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("short") << "2026-0101" << false;
    }

    void onlyDateFormedIdsNameFiles() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(SavedMeeting::isValidId(id), valid);
    }
};

VELMO_TEST_CLASS(SavedMeetingJsonTest)
#include "SavedMeetingJsonTest.moc"
