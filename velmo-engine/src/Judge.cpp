/*
 * Scores one utterance twice, as a question that can be looked up and as the close of a meeting,
 * by adding fixed weights for the phrases it finds. judge() trims and lower-cases the text and
 * also makes a tail without closing punctuation, against which endings and fillers are matched.
 * The question score is finished first, damped for fillers and short texts, because a likely
 * question then halves the ending score. The phrase lists are built once and not changed
 * afterwards, so one call leaves nothing behind for the next.
 */
#include "Judge.h"

#include "Text.h"

#include <algorithm>
#include <vector>

namespace velmo::engine {

namespace {

// A plain substring search without word borders: "file" is also found in "profile".
bool containsAny(const std::string& s, const std::vector<const char*>& list)
{
    for (const char* w : list)
        if (s.find(w) != std::string::npos)
            return true;
    return false;
}

// Words of a lower-cased English text.
std::vector<std::string> englishWords(const std::string& lower)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : lower) {
        // The apostrophe belongs to the word, so that "don't" and "isn't" can match the auxiliary
        // list. Bytes of Korean text act as separators.
        if ((c >= 'a' && c <= 'z') || c == '\'') {
            cur.push_back(c);
        } else {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

bool isEnglishInterrogative(const std::string& w)
{
    static const char* list[] = {"what", "where", "when", "why", "who", "whom", "whose", "which", "how"};
    for (const char* x : list)
        if (w == x)
            return true;
    return false;
}

bool isEnglishAuxiliary(const std::string& w)
{
    static const char* list[] = {"is", "are", "was", "were", "do", "does", "did", "can", "could", "would",
                                 "should", "will", "has", "have", "had", "may", "shall", "isn't", "aren't",
                                 "doesn't", "don't", "didn't", "can't", "won't"};
    for (const char* x : list)
        if (w == x)
            return true;
    return false;
}

// The text without trailing punctuation and spaces.
std::string stripTail(const std::string& s)
{
    std::string t = text::trim(s);
    // Takes one mark off per round, so a mixture such as "네...?!" comes down to "네". The ellipsis
    // and the full-width question mark are three bytes long in UTF-8, hence the resize by 3.
    while (!t.empty()) {
        const char c = t.back();
        if (c == '.' || c == '!' || c == '?' || c == '~' || c == ' ' || c == ',')
            t.pop_back();
        else if (text::endsWith(t, "…") || text::endsWith(t, "？"))
            t.resize(t.size() - 3);
        else
            break;
    }
    return t;
}

} // namespace

Judgement judge(const std::string& raw)
{
    Judgement j;
    const std::string t = text::trim(raw);
    if (t.empty())
        return j;
    const std::string lower = text::lowerAscii(t);
    const std::string tail = stripTail(lower);
    const size_t chars = text::countChars(tail);

    // --- question evidence ---
    double q = 0;
    // Looks in t because the tail has already lost its question marks.
    const bool questionMark = t.find('?') != std::string::npos || t.find("？") != std::string::npos;
    if (questionMark)
        q += 0.45;

    // Korean question endings at the end of the utterance.
    static const std::vector<const char*> strongEndings = {
        "까요", "나요", "습니까", "니까", "는지요", "은지요", "가요", "을까", "ㄹ까", "냐", "니", "는지", "은지",
        "건가", "던가", "려나", "래요", "대요", "할래", "줄래", "될까", "있어요", "없어요", "뭐예요", "뭐야",
        "어디예요", "어디야", "언제예요", "누구예요", "인가", "예요", "이에요"};
    static const std::vector<const char*> weakEndings = {"죠", "지요", "지", "어요", "아요", "해요"};
    bool ending = false;
    // The first match ends the search, so the order of the list matters: "뭐예요" stands before "예요"
    // and earns 0.4, not 0.1. "이게 뭐예요?" gets 0.45 for the mark, 0.4 here and 0.3 for "뭐", which is
    // 1.15 and is clamped to 1.
    for (const char* e : strongEndings)
        if (text::endsWith(tail, e)) {
            // "있어요", "예요" are statements as often as questions: they count when something
            // else in the sentence asks, handled by the interrogative below.
            const std::string ee = e;
            const bool ambiguous = ee == "있어요" || ee == "없어요" || ee == "예요" || ee == "이에요";
            q += ambiguous ? 0.1 : 0.4;
            ending = true;
            break;
        }
    // Weak endings count only when no strong one matched, so a text gets one ending weight at
    // most.
    if (!ending)
        for (const char* e : weakEndings)
            if (text::endsWith(tail, e)) {
                q += 0.05;
                break;
            }

    // Interrogative words.
    static const std::vector<const char*> koreanWh = {"뭐", "무엇", "무슨", "어디", "어떻게", "어떤", "언제", "왜",
                                                      "누가", "누구", "몇", "얼마", "어느", "뭔"};
    if (containsAny(t, koreanWh))
        q += 0.3;
    const auto words = englishWords(lower);
    if (!words.empty()) {
        // An interrogative in front weighs more than one further in, and only one of the two is
        // added. "where is the spec?" gets 0.45 + 0.4, then 0.1 for the noun: 0.95.
        if (isEnglishInterrogative(words.front()))
            q += 0.4;
        else if (std::any_of(words.begin(), words.end(), isEnglishInterrogative))
            q += 0.2;
        // The minimum of three words keeps short replies such as "will do" from scoring as
        // questions.
        if (isEnglishAuxiliary(words.front()) && words.size() >= 3)
            q += 0.5;
    }

    // Requests to look something up or explain it.
    static const std::vector<const char*> koreanRequests = {
        "알려줘", "알려 줘", "알려주", "알려 주", "찾아줘", "찾아 줘", "찾아주", "찾아 주", "보여줘", "보여 줘", "보여주",
        "보여 주", "설명해", "확인해줘", "확인해 줘", "확인해주", "확인해 주", "말해줘", "말해 줘", "궁금", "검색해"};
    static const std::vector<const char*> englishRequests = {"tell me", "show me", "look up", "find ",
                                                             "explain", "can you check", "remind me",
                                                             "any idea", "i wonder", "do you know"};
    if (containsAny(t, koreanRequests) || containsAny(lower, englishRequests))
        q += 0.4;

    // Things the sources hold.
    static const std::vector<const char*> lookupNouns = {"문서", "코드", "이슈", "티켓", "파일", "링크", "위키", "노션",
                                                         "리니어", "깃허브", "PR", "pr ", "doc", "issue", "ticket",
                                                         "file", "spec", "wiki", "repo", "branch", "config"};
    // A noun alone is no question, so it only lifts a score that other evidence has already taken
    // above 0.2.
    if (q > 0.2 && containsAny(t, lookupNouns))
        q += 0.1;

    // Backchannel and fillers never ask anything.
    static const std::vector<std::string> fillers = {"네", "예", "아", "음", "어", "응", "그렇죠", "맞아요", "맞죠",
                                                     "그래요", "좋아요", "알겠습니다", "ok", "okay", "yeah", "yes",
                                                     "right", "sure", "uh", "um", "hmm", "really", "정말요", "진짜요"};
    // Compares the whole tail, so a filler inside a longer sentence changes nothing. "really?"
    // loses the 0.45 its question mark earned.
    if (std::find(fillers.begin(), fillers.end(), tail) != fillers.end())
        q = 0;
    // A short text needs more evidence: "왜?" has 0.45 + 0.3 = 0.75 and ends at 0.3, below the 0.5
    // that matters for the ending score.
    if (chars < 4)
        q *= 0.4;
    j.pLookup = std::clamp(q, 0.0, 1.0);

    // --- ending evidence ---
    double e = 0;
    static const std::vector<const char*> strongClosings = {
        "이만 마치", "마치겠습니다", "마칠게요", "마치죠", "마무리하겠", "마무리할게", "마무리하죠", "여기까지 하",
        "오늘은 여기까지", "수고하셨습니다", "수고하셨어요", "수고 많으셨", "고생하셨습니다", "고생하셨어요",
        "다음에 뵙", "다음 주에 뵙", "다음주에 뵙", "회의 끝", "회의를 끝", "회의 마치", "들어가세요", "끝내죠",
        "끝낼게요", "끝내겠습니다"};
    static const std::vector<const char*> englishClosings = {"that's all for today", "that's it for today",
                                                             "let's wrap up", "let's wrap it up", "wrap it up here",
                                                             "see you next", "see you all", "talk to you later",
                                                             "meeting adjourned", "let's call it a day",
                                                             "thanks everyone", "thank you everyone", "bye everyone"};
    // Thanks and partings are also said in the middle of a meeting, so they weigh far less than an
    // explicit closing.
    static const std::vector<const char*> weakClosings = {"감사합니다", "고맙습니다", "수고", "다음에", "thank you",
                                                          "thanks", "bye", "see you"};
    // The classes exclude each other and do not add up: "thanks everyone" also contains "thanks"
    // but stays at 0.85.
    if (containsAny(t, strongClosings) || containsAny(lower, englishClosings))
        e = 0.85;
    else if (containsAny(t, weakClosings) || containsAny(lower, weakClosings))
        e = 0.35;
    // A strong closing phrase inside a likely question thus drops from 0.85 to 0.425.
    if (j.pLookup >= 0.5)
        e *= 0.5; // "다음 주에 뵐까요?" asks rather than closes
    j.pEnd = std::clamp(e, 0.0, 1.0);
    return j;
}

} // namespace velmo::engine
