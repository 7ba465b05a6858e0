/*
 * Checks that a Korean particle takes the form that fits the last sound of the word before it.
 * Each row gives a word, a particle pair and the full joined text, so a change to the word itself
 * fails as well. The rows go from Hangul to Latin letters, then digits, and end with input whose
 * last character has no sound.
 */
#include <QTest>

#include "platform/KoreanParticle.h"
#include "support/TestMain.h"

using namespace velmo;
using Pair = KoreanParticle::Pair;

class KoreanParticleTest : public QObject {
    Q_OBJECT
private slots:
    void particleFollowsTheLastSound_data() {
        QTest::addColumn<QString>("word");
        // The pair travels as an int, so the enum needs no meta type; the test casts it back.
        QTest::addColumn<int>("pair");
        QTest::addColumn<QString>("expected");
        const int ro = int(Pair::euroRo), ga = int(Pair::iGa), reul = int(Pair::eulReul), neun = int(Pair::eunNeun),
                  wa = int(Pair::gwaWa);
        // Hangul: vowel, ㄹ, other final consonants.
        QTest::newRow("vowel 로") << "민지" << ro << "민지로";
        // 로 follows a vowel or ㄹ, and 으로 any other final consonant, as in 민정으로 below.
        QTest::newRow("ㄹ 로") << "서울" << ro << "서울로";
        QTest::newRow("ㄹ in a longer word") << "회의실" << ro << "회의실로";
        QTest::newRow("ㅇ 으로") << "민정" << ro << "민정으로";
        // The exception for ㄹ belongs to 로 alone: with the other pairs it counts as a consonant,
        // hence 이 and not 가.
        QTest::newRow("ㄹ takes 이") << "서울" << ga << "서울이";
        QTest::newRow("vowel 가") << "민지" << ga << "민지가";
        QTest::newRow("consonant 을") << "민정" << reul << "민정을";
        QTest::newRow("vowel 를") << "데이터" << reul << "데이터를";
        QTest::newRow("consonant 은") << "민정" << neun << "민정은";
        QTest::newRow("vowel 는") << "민지" << neun << "민지는";
        QTest::newRow("consonant 과") << "민정" << wa << "민정과";
        QTest::newRow("vowel 와") << "민지" << wa << "민지와";
        // Addresses and names in Latin letters, as they are read.
        QTest::newRow("address ending .ai") << "support@velmo.ai" << ro << "support@velmo.ai로";
        // Read as 컴, which ends in ㅁ, so 으로; .net, read as 넷, goes the same way.
        QTest::newRow("address ending .com") << "help@example.com" << ro << "help@example.com으로";
        QTest::newRow("address ending .kr") << "help@example.kr" << ro << "help@example.kr로";
        QTest::newRow("address ending .net") << "help@example.net" << ro << "help@example.net으로";
        // Read as 깃허브, the final b gains a vowel, whereas the ck of Slack (슬랙) stays a final
        // consonant.
        QTest::newRow("word ending -ub") << "GitHub" << ro << "GitHub로";
        QTest::newRow("word ending -ck") << "Slack" << reul << "Slack을";
        QTest::newRow("word ending -ion") << "Notion" << ga << "Notion이";
        QTest::newRow("word ending -ar") << "Linear" << ga << "Linear가";
        // Read as 구글, ending in ㄹ despite the written e. A vowel would give 로 too, so this row
        // does not tell the two apart.
        QTest::newRow("word ending -le") << "Google" << ro << "Google로";
        QTest::newRow("word ending -l") << "Gmail" << ro << "Gmail로";
        QTest::newRow("word ending -ng") << "Ping" << reul << "Ping을";
        // The last letter is read by its name: L is 엘 and takes 이, M is 엠 and takes 을, B is 비 and
        // takes 를.
        QTest::newRow("capitals read as letters") << "URL" << ga << "URL이";
        QTest::newRow("capital M") << "PM" << reul << "PM을";
        QTest::newRow("capital B") << "12 MB" << reul << "12 MB를";
        // Numbers and versions by their last digit.
        QTest::newRow("version ending 3") << "1.2.3" << ga << "1.2.3이";
        // 2 is read 이, a vowel, while the 3 above is 삼 and ends in ㅁ.
        QTest::newRow("version ending 2") << "1.2.2" << reul << "1.2.2를";
        QTest::newRow("status 500") << "500" << ro << "500으로";
        QTest::newRow("status 404") << "404" << ro << "404로";
        // 1 is read 일, so the ㄹ rule gives 로, as the vowel of 4 (사) does above.
        QTest::newRow("status 401") << "401" << ro << "401로";
        // What cannot be read counts as a vowel; closing marks are skipped.
        QTest::newRow("nothing") << "" << ga << "가";
        // The closing quote is passed over to reach 정, yet stays in the joined text.
        QTest::newRow("closing quote") << "“민정”" << reul << "“민정”을";
    }
    void particleFollowsTheLastSound() {
        QFETCH(QString, word);
        QFETCH(int, pair);
        QFETCH(QString, expected);
        QCOMPARE(KoreanParticle::join(word, Pair(pair)), expected);
    }
};

VELMO_TEST_CLASS(KoreanParticleTest)
#include "KoreanParticleTest.moc"
