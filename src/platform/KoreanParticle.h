#pragma once
// Korean particles after a word chosen at run time (a name, an address, a version): the
// particle follows the word's last sound. "으로" after a final consonant other than ㄹ,
// "로" after a vowel or ㄹ; "이/을/은/과" after a final consonant, "가/를/는/와" after a
// vowel. Digits are read as Sino-Korean numbers, Latin letters as they are read aloud
// (a short or capitalised run letter by letter, "ai" as 에이아이; a longer word by its
// last sounds, "com" as 컴).
#include <QString>

namespace velmo {

class KoreanParticle {
public:
    enum class Pair { euroRo, iGa, eulReul, eunNeun, gwaWa };

    // The word followed by the particle that fits it.
    static QString join(const QString& word, Pair pair);

    // How the word ends when read: none (a vowel), rieul (ㄹ) or other (any other final
    // consonant). A word with nothing readable at its end counts as ending in a vowel.
    enum class Ending { none, rieul, other };
    static Ending ending(const QString& word);
};

}  // namespace velmo
