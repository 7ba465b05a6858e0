#include "archive/presentation/Korean.h"

namespace velmo::Korean {

QString withRo(const QString& word) {
    if (word.isEmpty())
        return word;
    char32_t last = word.back().unicode();
    if (word.size() >= 2 && QChar::isLowSurrogate(last) && QChar::isHighSurrogate(word.at(word.size() - 2).unicode()))
        last = QChar::surrogateToUcs4(word.at(word.size() - 2).unicode(), static_cast<char16_t>(last));
    bool plain = true;  // "로"
    if (last >= 0xAC00 && last <= 0xD7A3) {
        const int final = static_cast<int>((last - 0xAC00) % 28);
        plain = final == 0 || final == 8;  // no final consonant, or ㄹ
    } else if (last >= U'0' && last <= U'9') {
        // 영, 삼, 육 end in a consonant other than ㄹ.
        plain = !(last == U'0' || last == U'3' || last == U'6');
    }
    return word + (plain ? QStringLiteral("로") : QStringLiteral("으로"));
}

}  // namespace velmo::Korean
