// The footer's rows, their order and their texts; the leftover cards' words.
#include <QTest>
#include <QTextLayout>
#include <cmath>

#include "account/SignInText.h"
#include "onboarding/LeftoverList.h"
#include "design/KeyText.h"
#include "mainwindow/SidebarFooter.h"
#include "support/TestMain.h"

using namespace velmo;
using Row = SidebarFooter::Row;

// The functions under test take plain values and return plain values, so no model, account or
// window is set up. Qt Test runs a slot once for each row its _data partner adds.
class SidebarFooterTest : public QObject {
    Q_OBJECT
private slots:
    // Row values are streamed in the order the columns are added. Nearly all of them are bools, so
    // a value put in the wrong place still compiles and quietly tests another case; count the
    // positions when adding a row.
    void rows_data() {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("github");
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("leftovers");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("noTray");
        QTest::addColumn<bool>("offered");  // the build has an account server
        QTest::addColumn<QList<Row>>("expected");
        QTest::newRow("sync hides the refused GitHub row")
            << false << true << true << false << 0 << false << true << false << true << QList<Row>{Row::sync, Row::account};
        QTest::newRow("refused GitHub without a sync")
            << false << false << true << false << 0 << false << false << false << true << QList<Row>{Row::github, Row::signIn};
        // The GitHub flag is off even here, because a running sync takes that row's place: voice,
        // sync, update, leftovers, noTray, account is the longest list these rows expect.
        QTest::newRow("everything, in order")
            << true << true << false << true << 2 << false << true << true
            << true << QList<Row>{Row::voice, Row::sync, Row::update, Row::leftovers, Row::noTray, Row::account};
        // Compact drops the account row although the user is signed in; the voice, update and task
        // rows stay.
        QTest::newRow("compact: no account footer")
            << true << false << false << true << 1 << true << true << false
            << true << QList<Row>{Row::voice, Row::update, Row::leftovers};
        QTest::newRow("compact and signed out: no sign-in card") << false << false << false << false << 0 << true << false
                                                                 << false << true << QList<Row>{};
        // Without an account server only the account and sign-in rows go. The refused GitHub row
        // is still listed.
        QTest::newRow("no account server: no account row, no sign-in card")
            << false << false << true << false << 0 << false << false << false << false << QList<Row>{Row::github};
        QTest::newRow("compact without a tray: the note stays")
            << false << false << false << false << 0 << true << false << true << true << QList<Row>{Row::noTray};
    }
    void rows() {
        QFETCH(bool, voice);
        QFETCH(bool, sync);
        QFETCH(bool, github);
        QFETCH(bool, update);
        QFETCH(int, leftovers);
        QFETCH(bool, compact);
        QFETCH(bool, signedIn);
        QFETCH(bool, noTray);
        QFETCH(bool, offered);
        QFETCH(QList<Row>, expected);
        // The braces fill the argument's fields by position, so this order must match their
        // declaration; swapping two bools would not be caught by the compiler.
        QCOMPARE(SidebarFooter::rows({voice, sync, github, update, leftovers, compact, signedIn, noTray, offered}), expected);
    }

    // The expected value is done minus the size of the other packs (total - voiceTotal), kept
    // between 0 and voiceTotal. With 150 of 200 and a voice pack of 100: 150 - 100 = 50. With 60
    // it would be -40, so 0; with 250 it would be 150, so 100. When the voice pack is the whole
    // total nothing is subtracted and 30 stays 30.
    void voiceDone_data() {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("voiceTotal");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("other packs present, half the voice") << qint64(150) << qint64(200) << qint64(100) << qint64(50);
        QTest::newRow("other packs still missing") << qint64(60) << qint64(200) << qint64(100) << qint64(0);
        QTest::newRow("more than all is the voice pack") << qint64(250) << qint64(200) << qint64(100) << qint64(100);
        QTest::newRow("only the voice pack") << qint64(30) << qint64(100) << qint64(100) << qint64(30);
    }
    void voiceDone() {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, voiceTotal);
        QFETCH(qint64, expected);
        QCOMPARE(SidebarFooter::voiceDone(done, total, voiceTotal), expected);
    }

    // The percentage is cut, not rounded: 0.429 gives 42% and 0.999 gives 99%, so a sync that is
    // nearly done does not claim 100%. A missing, NaN or infinite fraction gives no text, since
    // none of them can be turned into a meaningful whole number.
    void syncPercent() {
        QCOMPARE(SidebarFooter::syncPercent(0.429), std::optional<QString>("42%"));
        QCOMPARE(SidebarFooter::syncPercent(0.999), std::optional<QString>("99%"));
        QCOMPARE(SidebarFooter::syncPercent(1.0), std::optional<QString>("100%"));
        QCOMPARE(SidebarFooter::syncPercent(std::nullopt), std::nullopt);
        QCOMPARE(SidebarFooter::syncPercent(std::nan("")), std::nullopt);
        QCOMPARE(SidebarFooter::syncPercent(INFINITY), std::nullopt);
    }

    // Widths are for a track of 200. A fraction of 0.5 gives 100, and 2.0 is held at the full 200.
    // Zero, negative and NaN inputs all give 4, so a sliver of the bar stays visible and a bad
    // fraction never reaches the layout as a width.
    void syncBar_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("width");
        QTest::newRow("not a number") << std::nan("") << 4.0;
        QTest::newRow("negative") << -1.0 << 4.0;
        QTest::newRow("empty") << 0.0 << 4.0;
        QTest::newRow("half") << 0.5 << 100.0;
        QTest::newRow("full") << 1.0 << 200.0;
        QTest::newRow("beyond") << 2.0 << 200.0;
    }
    void syncBar() {
        QFETCH(double, fraction);
        QFETCH(double, width);
        QCOMPARE(SidebarFooter::barWidth(fraction, 200), width);
    }

    void texts() {
        // The two versions differ only in the particle after the number: 2 ("이") ends in a vowel
        // and takes 로, 3 ("삼") ends in a consonant and takes 으로.
        QCOMPARE(SidebarFooter::updateHelp(true, "1.2"), QString("Velmo를 다시 시작해서 1.2로 바꿔요. 회의 기록과 연결은 그대로예요."));
        QCOMPARE(SidebarFooter::updateHelp(true, "1.3"), QString("Velmo를 다시 시작해서 1.3으로 바꿔요. 회의 기록과 연결은 그대로예요."));
        // Nothing downloaded: "받기" opens the download page, and the help says so.
        QCOMPARE(SidebarFooter::updateHelp(false, "1.2"),
                 QString("1.2 버전을 내려받는 페이지를 브라우저에서 열어요. 설치한 뒤 Velmo를 다시 시작하면 바뀌어요."));
        QCOMPARE(SidebarFooter::settingsHelp(), QString("설정 (Ctrl+,)"));
        QCOMPARE(SidebarFooter::leftoversLabel(3), QString("남은 일 3개"));
        // True means the index has never been built, which is when the title speaks of a first
        // sync.
        QCOMPARE(SidebarFooter::syncTitle(true), QString("처음 동기화 중"));
        QCOMPARE(SidebarFooter::updateButton(true), QString("다시 시작"));
        QCOMPARE(SidebarFooter::updateLine(false), QString("내려받는 페이지를 열어요"));
    }

    void leftoverWords() {
        using K = OnboardingLeftover::Kind;
        // The lookup of service names is case-sensitive: "slack" becomes 슬랙 while "Slack" is left
        // as it is. Names keep their given order, and the two spellings are not merged.
        const auto notify = LeftoverList::words(OnboardingLeftover::notify({"slack", "drive", "Slack", "jira"}));
        QCOMPARE(notify, (LeftoverList::Words{"bell", "슬랙, Google Drive, Slack, jira", "준비되면 알려 드릴게요", std::nullopt}));
        // No fix label means there is nothing to press on the card. Connecting the microphone is
        // such a task, while connecting Drive below has a button.
        QCOMPARE(LeftoverList::words(OnboardingLeftover::of(K::connectMic)).fix, std::nullopt);
        QCOMPARE(LeftoverList::words(OnboardingLeftover::of(K::signIn)),
                 (LeftoverList::Words{"person.crop.circle", "Velmo에 로그인", "로그인해야 회의를 듣고 답할 수 있어요", QString("로그인")}));
        QCOMPARE(LeftoverList::words(OnboardingLeftover::of(K::connectDrive)).fix, std::optional<QString>("연결"));
        // In a build without an account server the user's own key takes the sign-in's place.
        QCOMPARE(LeftoverList::words(OnboardingLeftover::of(K::aiKey)),
                 (LeftoverList::Words{"lock", "AI 키 저장", "AI 키가 있어야 회의를 받아 적고 답할 수 있어요", QString("방법 보기")}));
        // A key the service refused: the same task, saying so.
        QCOMPARE(LeftoverList::words(OnboardingLeftover::aiKey(true)),
                 (LeftoverList::Words{"lock", "AI 키 저장", "AI 키가 거절됐어요", QString("방법 보기")}));
        // The refusal changes the words but not the identifier, so code that finds the task by its
        // identifier still does so.
        QCOMPARE(OnboardingLeftover::aiKey(true).identifier(), QString("aiKey"));
        // A key whose credit is spent: the credit is named.
        QCOMPARE(LeftoverList::words(OnboardingLeftover::aiKey(false, false, true)),
                 (LeftoverList::Words{"lock", "AI 크레딧 채우기", "AI 키의 크레딧을 다 썼어요", QString("방법 보기")}));
        // An address that cannot carry a key, a key stored or not: the task names the address
        // and what to change in it, and asks for no key.
        const QString lan(QStringLiteral("http://nas.local:8080/v1"));
        // The second argument marks an address that cannot carry a key. It wins over the first,
        // which on its own gives the refused-key words above: both values must lead to the address
        // text.
        for (const bool stored : {true, false}) {
            const LeftoverList::Words w = LeftoverList::words(OnboardingLeftover::aiKey(stored, true), lan);
            QCOMPARE(w.title, QString("AI 서비스 주소 고치기"));
            // The detail is taken from SignInText, so it is compared with that function's result
            // and not with a copy of the words. The next check makes sure the address itself is in
            // it.
            QCOMPARE(w.detail, SignInText::keyAddressWhy(lan));
            QVERIFY(w.detail.contains(QString("http://nas.local:8080/v1")));
            QVERIFY(!w.title.contains(QString("AI 키")));
        }
        QCOMPARE(LeftoverList::hideLabel(OnboardingLeftover::of(K::mic)), QString("마이크 켜기 숨기기"));
        // Every task has a title and a detail.
        for (K k : OnboardingLeftover::kinds()) {
            const auto w = LeftoverList::words(OnboardingLeftover::of(k));
            QVERIFY2(!w.symbol.isEmpty() && !w.detail.isEmpty(), qPrintable(OnboardingLeftover::of(k).identifier()));
        }
    }

    // Tasks that only promise a notification are left out, and the rest keep their order: from
    // notify, mic, notify, callAudio remain mic and callAudio.
    void actionable() {
        using K = OnboardingLeftover::Kind;
        const QList<OnboardingLeftover> items{OnboardingLeftover::notify({"slack"}), OnboardingLeftover::of(K::mic),
                                              OnboardingLeftover::notify({"drive"}), OnboardingLeftover::of(K::callAudio)};
        QCOMPARE(LeftoverList::actionable(items), (QList<OnboardingLeftover>{OnboardingLeftover::of(K::mic), OnboardingLeftover::of(K::callAudio)}));
        QCOMPARE(LeftoverList::actionable({}), QList<OnboardingLeftover>{});
    }

    // The result is the foot of the last card that fits whole, so no card is cut in the middle.
    // With 150 available the third card's foot at 160 is too low and the height is 108; with 107
    // the second misses by one and it is 40. The first card is kept whole even when the room is
    // less than its height or negative, and only an empty list gives 0.
    void wholeCards_data() {
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("expected");
        const QList<double> three{40, 56, 40};  // 12 apart: 40, 108, 160 to each card's foot
        QTest::newRow("all fit") << three << 300.0 << 160.0;
        QTest::newRow("exactly") << three << 160.0 << 160.0;
        QTest::newRow("the third would be cut") << three << 150.0 << 108.0;
        QTest::newRow("the second would be cut") << three << 107.0 << 40.0;
        QTest::newRow("not even the first: the first, whole") << three << 30.0 << 40.0;
        QTest::newRow("no room at all: the first, whole") << three << -5.0 << 40.0;
        QTest::newRow("no cards") << QList<double>{} << 100.0 << 0.0;
    }
    void wholeCards() {
        QFETCH(QList<double>, heights);
        QFETCH(double, available);
        QFETCH(double, expected);
        QCOMPARE(LeftoverList::wholeCards(heights, 12, available), expected);
    }

    // The height is the smaller of what the footer wants and what the list leaves it, the latter
    // never below the floor of 44. For 420 wanted, 428 - 250 leaves 178; 260 - 250 leaves 10,
    // raised to 44. For 30 wanted the floor does not stretch it, and it stays 30. It scrolls
    // exactly when the height is less than what it wants, so 300 wanted with 300 left does not.
    void footerRoom_data() {
        QTest::addColumn<double>("wants");
        QTest::addColumn<double>("room");
        QTest::addColumn<double>("listMinimum");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("room for both") << 200.0 << 700.0 << 200.0 << 200.0 << false;
        QTest::newRow("just fits") << 300.0 << 500.0 << 200.0 << 300.0 << false;
        QTest::newRow("gives way to the list") << 420.0 << 428.0 << 250.0 << 178.0 << true;
        QTest::newRow("keeps one row to scroll in") << 420.0 << 260.0 << 250.0 << 44.0 << true;
        QTest::newRow("a short footer is never cut to its floor") << 30.0 << 100.0 << 250.0 << 30.0 << false;
        QTest::newRow("nothing to show") << 0.0 << 100.0 << 250.0 << 0.0 << false;
    }
    void footerRoom() {
        QFETCH(double, wants);
        QFETCH(double, room);
        QFETCH(double, listMinimum);
        QFETCH(double, height);
        QFETCH(bool, scrolls);
        QCOMPARE(SidebarFooter::footerRoom(wants, room, listMinimum, 44), (SidebarFooter::Room{height, scrolls}));
    }

    // The note for a desktop without a tray never breaks inside its quoted menu entry,
    // whatever the sidebar's width and the text size.
    // With the island hidden when no meeting runs, the note no longer sends anyone to it:
    // it names the hot key, a new launch and the setting that brings it back.
    void noTrayNoteFollowsTheIsland() {
        // With the island shown the note is KeyText's text word for word, so the line-break check
        // in the next slot holds for this note too.
        QCOMPARE(SidebarFooter::noTrayNote(true), KeyText::withoutTray());
        const QString hidden = SidebarFooter::noTrayNote(false);
        QCOMPARE(hidden, QString("이 데스크톱에는 트레이 아이콘이 없고, 화면 위 Velmo는 회의 중에만 보이게 꺼 두었어요. "
                                 "메인 창은 Ctrl+Alt+Super+T를 누르거나 Velmo를 다시 실행하면 열려요. "
                                 "화면 위 Velmo는 설정 → 일반에서 다시 켜고, 끝낼 때는 메인 창에서 Ctrl+Q를 눌러요."));
    }

    void noTrayNoteKeepsItsQuoteWhole() {
        const QString note = KeyText::withoutTray();
        // The space between the two words is a no-break space (U+00A0), which offers no place to
        // wrap. An ordinary space in the note would make this search fail.
        const QString entry = QStringLiteral("\u201CVelmo\u00A0종료\u201D");
        const qsizetype from = note.indexOf(entry);
        // A search that finds nothing gives -1, and the comparison further down would then pass
        // for nearly every line. Stopping here keeps the loop meaningful.
        QVERIFY(from > 0);
        for (double scale : {0.85, 1.0, 1.6}) {
            QFont font;
            font.setPointSizeF(11.5 * scale);
            // Widths go up in steps of 3 pixels, at three text sizes, because a break inside the
            // quote would show only at the few widths where a line happens to end there.
            for (int width = 180; width <= 400; width += 3) {
                QTextLayout layout(note, font);
                QTextOption option;
                // This mode may also break inside a word when the word does not fit on a line of
                // its own, so the narrowest width with the largest text is the hardest case.
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    // Setting the width is what fills the line with text; its start and length
                    // mean nothing before this call.
                    line.setLineWidth(width);
                    const qsizetype end = line.textStart() + line.textLength();
                    // A line may end at or before the quote's first character, or at or after its
                    // end. The entry is 10 characters long, so an end from 1 to 9 characters past
                    // its start means the quote was split.
                    QVERIFY2(end <= from || end >= from + entry.size(),
                             qPrintable(QStringLiteral("%1 px at %2: %3").arg(width).arg(scale).arg(note.mid(line.textStart(), line.textLength()))));
                }
                layout.endLayout();
            }
        }
    }
};

VELMO_TEST_CLASS(SidebarFooterTest)
#include "SidebarFooterTest.moc"
