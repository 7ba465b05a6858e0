#include "platform/KoreanParticle.h"

namespace velmo {

namespace {

using Ending = KoreanParticle::Ending;

// Digits as Sino-Korean numbers: 영 일 이 삼 사 오 육 칠 팔 구. A number ending in 0 is
// read as 십, 백, 천 or 만, which end in a consonant other than ㄹ, as 영 does.
Ending digitEnding(QChar c) {
    switch (c.unicode()) {
    case '1':
    case '7':
    case '8':
        return Ending::rieul;
    case '0':
    case '3':
    case '6':
        return Ending::other;
    default:
        return Ending::none;
    }
}

// A Latin letter read on its own: 엘, 엠, 엔, 알 end in a consonant; the others in a vowel.
Ending letterEnding(QChar c) {
    switch (c.toLower().unicode()) {
    case 'l':
    case 'r':
        return Ending::rieul;
    case 'm':
    case 'n':
        return Ending::other;
    default:
        return Ending::none;
    }
}

bool isVowel(QChar c) { return QStringLiteral("aeiou").contains(c.toLower()); }

// A Latin word read as a word, by its last letters: "mail" 메일, "zoom" 줌, "slack" 슬랙,
// "chat" 챗, "app" 앱, "notion" 노션; "-ng" 잉; "hub" 허브, "user" 유저, "make" 메이크
// end in a vowel.
Ending wordEnding(const QString& w) {
    const QString word = w.toLower();
    const QChar last = word.back();
    const QChar before = word.size() > 1 ? word.at(word.size() - 2) : QChar();
    if (last == QLatin1Char('l'))
        return Ending::rieul;
    if (last == QLatin1Char('m') || last == QLatin1Char('n'))
        return Ending::other;
    if (last == QLatin1Char('g'))
        return before == QLatin1Char('n') ? Ending::other : Ending::none;
    if (last == QLatin1Char('k') || last == QLatin1Char('t') || last == QLatin1Char('p'))
        return before == QLatin1Char('c') || isVowel(before) ? Ending::other : Ending::none;
    return Ending::none;
}

bool isLatin(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }

}  // namespace

KoreanParticle::Ending KoreanParticle::ending(const QString& word) {
    qsizetype end = word.size();
    while (end > 0 && !word.at(end - 1).isLetterOrNumber())
        --end;
    if (end == 0)
        return Ending::none;
    const QChar c = word.at(end - 1);
    if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) {
        const int final = (c.unicode() - 0xAC00) % 28;
        return final == 0 ? Ending::none : final == 8 ? Ending::rieul : Ending::other;
    }
    if (c.isDigit())
        return digitEnding(c);
    if (!isLatin(c))
        return Ending::none;
    qsizetype start = end;
    while (start > 0 && isLatin(word.at(start - 1)))
        --start;
    const QString run = word.mid(start, end - start);
    // Short runs ("ai", "kr") and capitals ("PDF", "URL") are read letter by letter.
    if (run.size() <= 2 || run == run.toUpper())
        return letterEnding(c);
    return wordEnding(run);
}

QString KoreanParticle::join(const QString& word, Pair pair) {
    const Ending e = ending(word);
    const bool consonant = e != Ending::none;
    switch (pair) {
    case Pair::euroRo:
        return word + (e == Ending::other ? QStringLiteral("으로") : QStringLiteral("로"));
    case Pair::iGa:
        return word + (consonant ? QStringLiteral("이") : QStringLiteral("가"));
    case Pair::eulReul:
        return word + (consonant ? QStringLiteral("을") : QStringLiteral("를"));
    case Pair::eunNeun:
        return word + (consonant ? QStringLiteral("은") : QStringLiteral("는"));
    case Pair::gwaWa:
        return word + (consonant ? QStringLiteral("과") : QStringLiteral("와"));
    }
    return word;
}

}  // namespace velmo
