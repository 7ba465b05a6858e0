/*
 * Turns passages into an answer with its sources, and meeting lines into notes with a title, a
 * summary and items. With a chat route, writeAnswer and writeNotes build a prompt and read the
 * model's reply; without one, extractiveAnswer and extractiveNotes pick sentences out of the given
 * text by counting words. The two treat a failed call differently: an answer falls back to the
 * passages and carries the error along, while notes return the error alone. Passages are numbered
 * from 1 in the prompt and in the "[n]" marks, and citations turns these numbers back into chunk
 * ids.
 */
#include "Answers.h"

#include "Log.h"
#include "Sources.h"
#include "Text.h"

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <unordered_set>

namespace velmo::engine {

// Opens the extractive reply when nothing matches, and the prompt in writeAnswer tells the model
// to begin with the same words, so both ways of answering say it alike.
const char* const kNoAnswer = "찾은 자료에는 답이 없어요";

// Writes optional fields only when they are set, so a reader can tell a missing answer from an
// empty one.
Json AnswerReply::toJson() const
{
    Json j = Json::object();
    if (answer)
        j["answer"] = *answer;
    // An answer without sources still gets an empty list; without an answer the list appears only
    // when it holds something.
    if (answer || !cited.empty())
        j["cited"] = cited;
    if (dropped)
        j["dropped"] = *dropped;
    if (error)
        j["error"] = *error;
    if (errorKind)
        j["error_kind"] = *errorKind;
    if (errorHost)
        j["error_host"] = *errorHost;
    if (errorDetail)
        j["error_detail"] = *errorDetail;
    if (extractive)
        j["extractive"] = true;
    return j;
}

Json LedgerReply::toJson() const
{
    Json j = {{"items", items}};
    if (title)
        j["title"] = *title;
    // A failed reply has no summary at all, while notes that merely found nothing carry an empty
    // one.
    if (!error && !errorKind)
        j["summary"] = summary;
    if (error)
        j["error"] = *error;
    if (errorKind)
        j["error_kind"] = *errorKind;
    if (errorHost)
        j["error_host"] = *errorHost;
    if (errorDetail)
        j["error_detail"] = *errorDetail;
    if (extractive)
        j["extractive"] = true;
    return j;
}

namespace {

// A line as it reads in prose: list marks, heading marks and table bars removed.
std::string plainLine(std::string line)
{
    line = text::trim(line);
    // Repeats because marks stack: "## Plan" loses one "#" per turn, and "> > text" loses both
    // quote marks.
    while (!line.empty() && (line[0] == '#' || line[0] == '>' || line[0] == '|'))
        line = text::trim(line.substr(1));
    // The check-box marks stand before "- ", which would otherwise match first and leave "[ ] " in
    // the text.
    for (const char* mark : {"- [ ] ", "- [x] ", "- ", "* ", "+ "})
        if (text::startsWith(line, mark))
            line = text::trim(line.substr(std::char_traits<char>::length(mark)));
    while (!line.empty() && line.back() == '|')
        line = text::trim(line.substr(0, line.size() - 1));
    return line;
}

// One statement of a passage: a paragraph, list item or quote with its hard-wrapped lines
// joined, a run of comment lines of code joined the same way, a heading, or a line of code.
struct Statement {
    enum class Kind { Text, Heading, Code };
    Kind kind = Kind::Text;
    std::string text; // as it reads in prose: marks removed
    // Set for each statement inside a code fence, whatever its kind; extractiveAnswer rates these
    // lower.
    bool fenced = false;
};

// A line of at least three bytes made of one mark and blanks, such as "---" or "* * *". It is
// tested before list items, because "* * *" also begins like a bullet.
bool isRule(const std::string& t)
{
    if (t.size() < 3)
        return false;
    return std::all_of(t.begin(), t.end(), [&](char c) { return c == t[0] || c == ' '; }) &&
           (t[0] == '-' || t[0] == '*' || t[0] == '_' || t[0] == '=');
}

bool isListItem(const std::string& t)
{
    for (const char* mark : {"- ", "* ", "+ "})
        if (text::startsWith(t, mark))
            return true;
    // Up to four digits, then "." or ")" and a blank: "12. Call" is an item, "12.5 GB" is not, and
    // neither is "12345. x", whose fifth character is still a digit.
    size_t digits = 0;
    while (digits < t.size() && digits < 4 && t[digits] >= '0' && t[digits] <= '9')
        ++digits;
    return digits > 0 && digits + 1 < t.size() && (t[digits] == '.' || t[digits] == ')') && t[digits + 1] == ' ';
}

// The comment mark a line of code begins with, if any.
std::string commentMark(const std::string& t)
{
    // Longer marks come before their own beginnings, so "/// x" is not read as "//". The block
    // comment marks all become "*", which lets an opening line, its starred lines and the end
    // count as one comment.
    for (const char* mark : {"///", "//!", "//", "/**", "/*", "*/", "#", "--", ";;"})
        if (text::startsWith(t, mark))
            return std::string(mark).substr(0, 2) == "/*" || std::string(mark) == "*/" ? "*" : mark;
    if (t == "*" || text::startsWith(t, "* "))
        return "*";
    return {};
}

std::string commentBody(std::string t)
{
    while (!t.empty() && (t[0] == '/' || t[0] == '*' || t[0] == '#' || t[0] == '-' || t[0] == ';' || t[0] == '!'))
        t.erase(0, 1);
    t = text::trim(t);
    if (text::endsWith(t, "*/"))
        t = text::trim(t.substr(0, t.size() - 2));
    return t;
}

// The statements of a passage. In a file (wrapped), a paragraph's lines are joined up to
// a blank line, heading, list item, code fence, table row or rule; a list item or quote
// takes the lines that continue it. In code (a source file, or a fenced block) only
// comment lines with the same mark are joined; every other line stands alone. Items of
// services (messages of a channel's day, blocks of a page, issue texts) are not
// hard-wrapped: each of their lines stands alone.
std::vector<Statement> statementsOf(const std::string& passage, bool code, bool wrapped)
{
    std::vector<Statement> out;
    bool open = false;       // the last statement may take the next line
    std::string openMark;    // the comment mark of an open comment, empty for prose
    bool fenced = false;
    // Every statement is added here, so `open` is true only when `out` has a last element for
    // append to extend. With `wrapped` off nothing stays open, which is what keeps the lines of
    // service items apart.
    auto start = [&](Statement::Kind kind, std::string t, bool canContinue, std::string mark = {}) {
        out.push_back({kind, std::move(t), fenced});
        open = canContinue && wrapped;
        openMark = std::move(mark);
    };
    auto append = [&](const std::string& t) {
        std::string& into = out.back().text;
        if (!into.empty() && !t.empty())
            into += ' ';
        into += t;
    };
    for (const auto& raw : text::lines(passage)) {
        const std::string t = text::trim(raw);
        if (text::startsWith(t, "```") || text::startsWith(t, "~~~")) {
            // Closing `open` at each fence keeps prose from running on into code, and a comment
            // mark inside the block from reaching the prose after it.
            fenced = !fenced;
            open = false;
            continue;
        }
        if (t.empty()) {
            open = false;
            continue;
        }
        if (code || fenced) {
            const std::string mark = commentMark(t);
            if (mark.empty()) {
                start(Statement::Kind::Code, t, false);
                continue;
            }
            const std::string body = commentBody(t);
            if (body.empty())
                open = false; // an empty comment line parts two paragraphs of a comment
            else if (open && openMark == mark)
                append(body);
            else
                start(Statement::Kind::Text, body, true, mark);
            continue;
        }
        if (t[0] == '#') {
            start(Statement::Kind::Heading, plainLine(t), false);
        } else if (t[0] == '|' || isRule(t)) {
            start(Statement::Kind::Text, plainLine(t), false);
        } else if (isListItem(t)) {
            std::string item = plainLine(t);
            if (item == t) // a numbered item: plainLine knows only the bullets
                item = text::trim(t.substr(t.find(' ') + 1));
            start(Statement::Kind::Text, item, true);
        } else if (t[0] == '>') {
            if (open && openMark == ">")
                append(plainLine(t));
            else
                start(Statement::Kind::Text, plainLine(t), true, ">");
        } else if (open && (openMark.empty() || openMark == ">")) {
            // A plain line also continues an open quote, even without its own ">".
            append(t);
        } else {
            start(Statement::Kind::Text, t, true);
        }
    }
    return out;
}

// Where the sentences of a statement end: after ".", "?", "!" or "。" followed by a space.
std::vector<std::string> sentencesOf(const std::string& s)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // The ideographic full stop takes three bytes in UTF-8, so it is compared as a whole and
        // `after` steps over all of it.
        const bool stop = s[i] == '.' || s[i] == '?' || s[i] == '!' || s.compare(i, 3, "\u3002") == 0;
        const size_t after = s.compare(i, 3, "\u3002") == 0 ? i + 3 : i + 1;
        // The blank or end of text is required so that "v1.2 is out. Use it." splits after "out."
        // and not inside "1.2".
        if (stop && (after >= s.size() || s[after] == ' ')) {
            out.push_back(text::trim(s.substr(from, after - from)));
            from = after;
            i = after - 1;
        }
    }
    // What is left without a closing mark is a sentence too.
    if (from < s.size() && !text::trim(s.substr(from)).empty())
        out.push_back(text::trim(s.substr(from)));
    return out;
}

// A statement cut to at most maxBytes at sentence ends: the sentence `weigh` rates highest
// (the first among equals) and the ones after it that still fit. Only a single sentence
// longer than maxBytes is clipped.
std::string wholeSentences(const std::string& statement, size_t maxBytes,
                           const std::function<double(const std::string&)>& weigh)
{
    if (statement.size() <= maxBytes)
        return statement;
    const auto sentences = sentencesOf(statement);
    size_t best = 0;
    double bestWeight = -1;
    for (size_t i = 0; i < sentences.size(); ++i) {
        // Without `weigh` every sentence weighs 0. The first one beats the starting -1 and the
        // others do not beat it, so the cut begins at the start of the statement.
        const double w = weigh ? weigh(sentences[i]) : 0;
        if (w > bestWeight) {
            bestWeight = w;
            best = i;
        }
    }
    std::string out = sentences.empty() ? statement : sentences[best];
    if (out.size() > maxBytes)
        return text::clip(out, maxBytes);
    // Adds only the sentences directly after the best one, counting the joining blank, and stops
    // at the first that does not fit, so the result is one unbroken stretch of the statement.
    for (size_t i = best + 1; i < sentences.size() && out.size() + 1 + sentences[i].size() <= maxBytes; ++i)
        out += " " + sentences[i];
    return out;
}

// The chunk numbers of the passages an answer marks as "[n]" (n counts the passages
// from 1), each once, in the order first marked.
std::vector<long long> citations(const std::string& answer, const std::vector<ChunkRow>& chunks)
{
    std::vector<long long> out;
    // Built once, as compiling a std::regex is slow. One or two digits are matched, so passages up
    // to 99 can be cited.
    static const std::regex re(R"(\[(\d{1,2})\])");
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), re); it != std::sregex_iterator(); ++it) {
        const int n = std::atoi((*it)[1].str().c_str());
        // Numbers the model made up, such as "[0]" or "[9]" with five passages, are dropped.
        if (n < 1 || n > int(chunks.size()))
            continue;
        const long long chunk = chunks[size_t(n - 1)].id;
        if (std::find(out.begin(), out.end(), chunk) == out.end())
            out.push_back(chunk);
    }
    return out;
}

} // namespace

// Rates each statement by the share of the question's terms it holds, keeps the best one of each
// passage, and answers with the best of those plus at most one passage that adds new terms.
AnswerReply extractiveAnswer(const std::string& question, const std::vector<ChunkRow>& chunks)
{
    AnswerReply r;
    r.extractive = true;
    // A question made only of words that queryTerms leaves out would have nothing to match, so all
    // its index terms are used then.
    std::vector<std::string> terms = text::queryTerms(question);
    if (terms.empty())
        terms = text::indexTerms(question);
    struct Best {
        double score = 0;
        std::string line;
        std::string lead; // the first statement of the section, when its heading matches
        std::set<std::string> covered;
    };
    // Gives the share of terms found, from 0 to 1: a line with two of four terms scores 0.5.
    // `covered`, if given, collects the terms found. The divisor is at least 1, so a question
    // without terms gives 0.
    auto coverage = [&](const std::string& line, std::set<std::string>* covered) {
        const auto lt = text::indexTerms(line);
        const std::unordered_set<std::string> set(lt.begin(), lt.end());
        size_t n = 0;
        for (const auto& t : terms)
            if (set.count(t)) {
                ++n;
                if (covered)
                    covered->insert(t);
            }
        return double(n) / double(std::max<size_t>(1, terms.size()));
    };
    std::vector<Best> best(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Only files are treated as hard-wrapped, and only those with the form of code are read as
        // source.
        const bool file = chunks[i].kind == "code";
        const bool code = file && formFor(chunks[i].path) == Doc::Form::Code;
        double headingScore = 0;
        std::string sectionLead;
        for (const Statement& st : statementsOf(chunks[i].text, code, file)) {
            if (st.kind == Statement::Kind::Heading) {
                // The score of a heading holds until the next heading. It does not raise the score
                // of the lines below; it only decides whether the section's lead goes along.
                headingScore = coverage(st.text, nullptr);
                sectionLead.clear();
                continue;
            }
            const std::string& line = st.text;
            if (text::countChars(line) < 4)
                continue;
            // The first statement of at least four characters under the heading; shorter scraps
            // are passed over above.
            if (sectionLead.empty())
                sectionLead = line;
            std::set<std::string> covered;
            double score = coverage(line, &covered);
            // Very short lines match easily and say little. Both reductions may apply: a short
            // fenced line keeps 0.7 * 0.8 = 0.56 of its score.
            if (text::countChars(line) < 12)
                score *= 0.7;
            if (st.fenced || st.kind == Statement::Kind::Code)
                score *= 0.8;
            // Strictly greater, so the earliest of equal lines stays. A line without any term
            // scores 0 and is never taken, which leaves the passage at score 0.
            if (score > best[i].score) {
                best[i] = {score, line, headingScore > 0 && sectionLead != line ? sectionLead : std::string(), covered};
            }
        }
    }
    int first = -1;
    for (size_t i = 0; i < best.size(); ++i)
        if (best[i].score > 0 && (first < 0 || best[i].score > best[size_t(first)].score))
            first = int(i);
    // With six terms, a plain line holding one scores about 0.17 and is turned down; two of six,
    // about 0.33, are enough. The reply then cites nothing.
    if (first < 0 || best[size_t(first)].score < 0.2) {
        r.answer = std::string(kNoAnswer) + ". 질문과 맞는 내용을 찾지 못했어요.";
        return r;
    }
    const Best& b = best[size_t(first)];
    // Under a heading that names the question, its opening statement usually answers it.
    const auto weigh = [&](const std::string& sentence) { return coverage(sentence, nullptr); };
    // The lead is cut from its start, the matching line around the sentence that holds most terms.
    // The mark is the index plus one, the same numbering the prompt in writeAnswer uses.
    std::string answer = (b.lead.empty() ? std::string() : wholeSentences(b.lead, 200, nullptr) + " ") +
                         wholeSentences(b.line, 240, weigh) + " [" + std::to_string(first + 1) + "]";
    r.cited.push_back(chunks[size_t(first)].id);
    // A second passage when it adds what the first leaves out.
    int second = -1;
    size_t gain = 0;
    for (size_t i = 0; i < best.size(); ++i) {
        if (int(i) == first || best[i].score <= 0)
            continue;
        // If the first line covers "deploy" and "date", a passage with "date" and "owner" adds one
        // term and one with "deploy" alone adds none. Only a gain above zero qualifies, and the
        // earlier passage wins a tie.
        size_t added = 0;
        for (const auto& t : best[i].covered)
            if (!b.covered.count(t))
                ++added;
        if (added > gain) {
            gain = added;
            second = int(i);
        }
    }
    // Another chunk may hold the very same line; repeating it would add nothing.
    if (second >= 0 && best[size_t(second)].line != b.line) {
        answer += " " + wholeSentences(best[size_t(second)].line, 200, weigh) + " [" + std::to_string(second + 1) + "]";
        r.cited.push_back(chunks[size_t(second)].id);
    }
    r.answer = answer;
    return r;
}

// A reply always comes back. No passages means "dropped" with a reason, and no route or a failed
// call means an answer drawn from the passages, with errorKind telling why.
AnswerReply writeAnswer(AiAccess& ai, const std::string& question, const std::vector<std::string>& context,
                        const std::vector<ChunkRow>& chunks)
{
    if (chunks.empty()) {
        AnswerReply r;
        r.dropped = "no passages";
        return r;
    }
    const auto route = ai.chatRoute();
    if (!route) {
        AnswerReply r = extractiveAnswer(question, chunks);
        r.errorKind = "key";
        return r;
    }
    std::string sources;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto& c = chunks[i];
        sources += "[" + std::to_string(i + 1) + "] " + c.title + " (" + c.path + ", lines " +
                   std::to_string(c.lineStart) + "-" + std::to_string(c.lineEnd) + ")\n" + text::clip(c.text, 1800) +
                   "\n\n";
    }
    std::string talk;
    for (const auto& line : context)
        talk += line + "\n";
    const std::string system =
        std::string("You answer questions asked during a meeting, using only the numbered sources the user gives. "
                    "Write in the language of the question (a Korean question gets a Korean answer), in at most three "
                    "short sentences, without headings or lists. Mark every statement with the number of its source "
                    "in square brackets, like [1]. If the sources do not hold the answer, begin your reply with "
                    "exactly \"") +
        kNoAnswer + "\" and say in one sentence what is missing.";
    const std::string user = (talk.empty() ? std::string() : "Recent conversation:\n" + talk + "\n") +
                             "Question: " + question + "\n\nSources:\n" + sources;
    const Json messages = Json::array({{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}});
    // Waits at most 13 seconds and asks for plain text rather than a JSON object.
    const auto res = ai.chat(*route, messages, 13, false);
    if (!res.ok) {
        log::info("answer: ai failed (" + res.errorKind + "), answering from the passages");
        // The user still gets something to read; the fields set below mark it as a substitute and
        // name the failure.
        AnswerReply r = extractiveAnswer(question, chunks);
        r.error = res.errorKind;
        r.errorKind = res.errorKind;
        if (!res.errorHost.empty())
            r.errorHost = res.errorHost;
        if (!res.errorDetail.empty())
            r.errorDetail = res.errorDetail;
        return r;
    }
    AnswerReply r;
    r.answer = text::trim(res.body);
    // The marks stay in the answer's text, and `cited` lists the chunks they stand for. An answer
    // without usable marks is kept, with an empty list.
    r.cited = citations(*r.answer, chunks);
    return r;
}

// --- notes ---

std::string duePhrase(const std::string& t)
{
    // std::regex works on bytes: Korean alternatives are spelled out, never put in brackets.
    static const std::string day = "(?:월|화|수|목|금|토|일)요일";
    // Longer forms precede the shorter ones they contain, as the first alternative that fits wins.
    // "다음 주 금요일까지" is matched whole, with its weekday and the ending "까지".
    static const std::regex korean("(오늘|내일|모레|이번 ?주(?: " + day + ")?|다음 ?주(?: " + day + ")?|" + day +
                                   "|이번 ?달|다음 ?달|월말|주말|연말|[0-9]{1,2}월 ?[0-9]{1,2}일|[0-9]{1,2}일)(까지)?");
    static const std::regex english(
        R"(\b(today|tomorrow|tonight|this week|next week|end of (?:the )?(?:day|week|month)|eod|(?:by |on |next )?(?:monday|tuesday|wednesday|thursday|friday|saturday|sunday))\b)",
        std::regex::icase);
    std::smatch m;
    // Korean is tried first, so in a line with both languages the Korean phrase is returned. The
    // phrase is given as spoken and never turned into a date; no match gives an empty string.
    if (std::regex_search(t, m, korean))
        return m.str(0);
    if (std::regex_search(t, m, english))
        return m.str(0);
    return {};
}

namespace {

// Looks for plain substrings, which lets Korean endings match inside a word. Case matters, so
// English phrases are tested against a lowered copy of the line.
bool hasAny(const std::string& s, std::initializer_list<const char*> list)
{
    for (const char* w : list)
        if (s.find(w) != std::string::npos)
            return true;
    return false;
}

// The labels "me" and "them" become words for the reader, and other names pass unchanged.
// writeNotes puts the same words in the transcript, so the owners the model returns match those of
// extractiveNotes.
std::string ownerWord(const std::string& speaker)
{
    if (speaker == "me")
        return "나";
    if (speaker == "them")
        return "상대";
    return speaker;
}

// Content words of a text: Korean words without their endings, other words of four
// letters or more; question words and fillers left out.
std::vector<std::string> keywords(const std::string& t)
{
    std::vector<std::string> out;
    std::u32string cur;
    auto flush = [&] {
        if (cur.empty())
            return;
        // The first character speaks for the whole word, because the loop below cuts wherever the
        // script changes.
        bool hangul = text::isHangul(cur[0]);
        if (hangul) {
            const std::u32string stem = text::stripEnding(cur);
            // A stem of one syllable is too vague to count, and one for which queryTerms leaves
            // nothing is a question word or filler.
            if (stem.size() >= 2 && text::queryTerms(text::encode(stem)).size() > 0)
                out.push_back(text::encode(stem));
        } else if (cur.size() >= 4) {
            const std::string w = text::lowerAscii(text::encode(cur));
            if (!text::queryTerms(w).empty())
                out.push_back(w);
        }
        cur.clear();
    };
    for (char32_t c : text::decode(t)) {
        if (text::isHangul(c) || text::isWordChar(c)) {
            // Korean endings are written straight onto foreign words: "server를" gives "server" and
            // "를", and the lone syllable is then dropped.
            if (!cur.empty() && text::isHangul(cur[0]) != text::isHangul(c))
                flush();
            cur.push_back(c);
        } else {
            flush();
        }
    }
    // A word that runs to the end of the text has no separator after it to flush it.
    flush();
    return out;
}

// Words too common in talk to name a subject. extractiveNotes keeps them out of its counts, so
// they never reach the title or add to a line's score.
const std::set<std::string>& dullWords()
{
    static const std::set<std::string> s = {"그래서", "그러니까", "그러면", "그런데", "이제", "일단", "저희", "우리", "오늘",
                                            "내일", "정도", "부분", "이번", "다음", "진짜", "정말", "너무", "조금",
                                            "that", "this", "with", "have", "will", "what", "there", "they", "just",
                                            "like", "about", "would", "could", "should", "going", "think", "yeah"};
    return s;
}

} // namespace

// Makes notes without a model: items come from set phrases in single lines, the title from the
// most frequent words and the summary from the lines that use them most.
LedgerReply extractiveNotes(const std::vector<NoteLine>& lines, const std::vector<std::string>& asked)
{
    LedgerReply r;
    r.extractive = true;
    if (lines.empty())
        return r;
    for (const auto& l : lines) {
        const std::string t = text::trim(l.text);
        const std::string lower = text::lowerAscii(t);
        std::string kind;
        if (hasAny(t, {"하기로 했", "하기로 해요", "하기로 하죠", "하기로 합시다", "하기로 결정", "결정했", "결정하겠", "결정할게",
                       "확정", "정했어", "정했습니다", "정할게요", "으로 가죠", "로 가죠", "로 갑시다", "으로 갑시다", "합의했",
                       "로 하죠", "으로 하죠", "로 합시다", "으로 합시다"}) ||
            hasAny(lower, {"we decided", "we'll go with", "let's go with", "we agreed", "agreed to", "decision is",
                           "decided to"}))
            kind = "decision";
        else if (hasAny(t, {"할게요", "할게", "하겠습니다", "해볼게요", "해 볼게요", "해둘게요", "해 둘게요", "드릴게요",
                            "드리겠습니다", "맡을게요", "맡겠습니다", "챙길게요", "챙기겠습니다", "처리할게요", "보낼게요",
                            "올릴게요", "정리할게요", "확인할게요", "만들게요", "고칠게요"}) ||
                 hasAny(lower, {"i'll ", "i will ", "will do", "action item", "todo", "to-do", "i can take",
                                "i'll take", "i'm going to"}))
            kind = "commitment";
        if (kind.empty())
            continue;
        // Each item rests on the one line it was found in, so the id list always has one entry.
        Json item = {{"kind", kind}, {"text", text::clip(t, 240)}, {"utterance_ids", Json::array({l.id})}};
        // Only a commitment belongs to somebody; the speaker is taken as the one who made it.
        if (kind == "commitment" && !l.speaker.empty())
            item["owner"] = ownerWord(l.speaker);
        const std::string due = duePhrase(t);
        if (!due.empty())
            item["due"] = due;
        r.items.push_back(item);
    }
    // Title and summary from the words the meeting used most.
    std::map<std::string, int> freq;
    // Counts every line, not just those that became items.
    for (const auto& l : lines)
        for (const auto& w : keywords(l.text))
            if (!dullWords().count(w))
                ++freq[w];
    std::vector<std::pair<std::string, int>> ranked(freq.begin(), freq.end());
    // The map hands over the words in byte order and the sort is stable, so words with equal
    // counts keep that order and the same meeting gives the same title.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> top;
    for (const auto& [w, n] : ranked) {
        // Up to three words, and those said once only if nothing better exists: counts of 4, 2 and
        // 1 give a title of two words, while all ones give a single word.
        if (top.size() >= 3 || (n < 2 && !top.empty()))
            break;
        top.push_back(w);
    }
    if (!top.empty()) {
        std::string title;
        for (const auto& w : top)
            title += (title.empty() ? "" : " · ") + w;
        r.title = title;
    }
    struct Scored {
        size_t index;
        double score;
    };
    std::vector<Scored> scored;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto kw = keywords(lines[i].text);
        // Lines with fewer than two content words, such as short assents, do not stand for the
        // meeting.
        if (kw.size() < 2)
            continue;
        double s = 0;
        for (const auto& w : kw)
            if (auto it = freq.find(w); it != freq.end())
                s += it->second;
        // The square root softens the advantage of long lines: counts summing to 6 over 4 words
        // score 3, but over 9 words only 2. Dull words add nothing to the sum yet still count in
        // the length.
        scored.push_back({i, s / std::sqrt(double(kw.size()))});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (scored.size() > 3)
        scored.resize(3);
    // The best three were chosen by score; now they go back into the order in which they were
    // said.
    std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.index < b.index; });
    for (const auto& s : scored)
        r.summary.push_back(text::clip(text::trim(lines[s.index].text), 160));
    // Gives only the number of questions, after the chosen lines.
    if (!asked.empty())
        r.summary.push_back("질문 " + std::to_string(asked.size()) + "개가 나왔어요.");
    return r;
}

// Returns nothing when the reply is not notes at all, which writeNotes reports as unreadable.
// Single flawed items are skipped instead, so one bad entry does not lose the rest.
std::optional<LedgerReply> parseNotes(const std::string& reply, const std::vector<NoteLine>& lines)
{
    // Takes everything from the first "{" to the last "}", so a code fence or a sentence around
    // the object does no harm.
    const size_t a = reply.find('{');
    const size_t b = reply.rfind('}');
    if (a == std::string::npos || b == std::string::npos || b < a)
        return std::nullopt;
    const Json j = Json::parse(reply.substr(a, b - a + 1), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    // The ids the model may refer to.
    std::set<std::string> ids;
    for (const auto& l : lines)
        ids.insert(l.id);
    LedgerReply r;
    const std::string title = text::trim(json::str(j, "title"));
    if (!title.empty())
        r.title = text::clip(title, 120);
    if (j.contains("summary")) {
        if (j["summary"].is_array()) {
            // Entries that are not strings or hold only blanks are passed over. A single string in
            // place of the list is accepted below as one point.
            for (const Json& s : j["summary"])
                if (s.is_string() && !text::trim(s.get<std::string>()).empty())
                    r.summary.push_back(text::trim(s.get<std::string>()));
        } else if (j["summary"].is_string()) {
            r.summary.push_back(text::trim(j["summary"].get<std::string>()));
        }
    }
    // `items` may be missing, which means none, but if present with another type the reply is not
    // notes.
    if (j.contains("items") && !j["items"].is_array())
        return std::nullopt;
    for (const Json& it : j.value("items", Json::array())) {
        const std::string kind = json::str(it, "kind");
        const std::string t = text::trim(json::str(it, "text"));
        if (kind.empty() || t.empty())
            continue;
        Json item = {{"kind", kind}, {"text", t}, {"utterance_ids", Json::array()}};
        if (it.contains("utterance_ids") && it["utterance_ids"].is_array())
            for (const Json& id : it["utterance_ids"]) {
                // Models sometimes return an id as a number: 12 becomes "12" before the
                // comparison.
                const std::string s = id.is_string() ? id.get<std::string>()
                                                     : (id.is_number_integer() ? std::to_string(id.get<long long>()) : "");
                // An id that is in no line was made up and is dropped; the item itself stays, if
                // need be with an empty list.
                if (ids.count(s))
                    item["utterance_ids"].push_back(s);
            }
        const std::string owner = text::trim(json::str(it, "owner"));
        if (!owner.empty())
            item["owner"] = owner;
        const std::string due = text::trim(json::str(it, "due"));
        if (!due.empty())
            item["due"] = due;
        r.items.push_back(item);
    }
    return r;
}

// No lines give empty notes without a call, and no route gives the extractive ones. Unlike
// writeAnswer, a failed call does not fall back on them: the reply then carries the error and no
// items.
LedgerReply writeNotes(AiAccess& ai, const std::vector<NoteLine>& lines, const std::vector<std::string>& asked)
{
    if (lines.empty())
        return LedgerReply{};
    const auto route = ai.chatRoute();
    if (!route)
        return extractiveNotes(lines, asked);
    std::string transcript;
    for (const auto& l : lines) {
        // The bracketed id is what the model is to return in utterance_ids, and parseNotes
        // compares it with the lines. A line without a speaker gets a general label.
        std::string line = "[" + l.id + "] " + (l.speaker.empty() ? "화자" : ownerWord(l.speaker)) + ": " + l.text + "\n";
        // Bounds the prompt at 60000 bytes in whole lines. The first line that does not fit ends
        // the transcript, so a very long meeting loses its end and not its middle.
        if (transcript.size() + line.size() > 60000)
            break;
        transcript += line;
    }
    std::string askedText;
    for (const auto& id : asked)
        askedText += (askedText.empty() ? "" : ", ") + id;
    const std::string system =
        "You write the notes of a meeting from its transcript. Reply with one JSON object only, of the form "
        "{\"title\": a short title of at most 40 characters, \"summary\": [up to five short points], \"items\": "
        "[{\"kind\": \"decision\" or \"commitment\", \"text\": one sentence, \"utterance_ids\": [the ids of the "
        "lines it rests on], \"owner\": who took it on or null, \"due\": when it is due as said in the meeting or "
        "null}]}. Write in the language of the meeting. A decision is something the participants agreed on; a "
        "commitment is a task somebody took on. Owners are the speaker labels of the transcript (\"나\" is the "
        "user, \"상대\" the other side). Leave out anything that was not said.";
    const std::string user =
        (askedText.empty() ? std::string() : "Lines that were questions: " + askedText + "\n\n") + "Transcript:\n" +
        transcript;
    const Json messages = Json::array({{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}});
    // Asks for a JSON object and allows 35 seconds, more than an answer gets.
    const auto res = ai.chat(*route, messages, 35, true);
    if (!res.ok) {
        LedgerReply r;
        r.error = res.error;
        r.errorKind = res.errorKind;
        if (!res.errorHost.empty())
            r.errorHost = res.errorHost;
        if (!res.errorDetail.empty())
            r.errorDetail = res.errorDetail;
        return r;
    }
    auto parsed = parseNotes(res.body, lines);
    if (!parsed) {
        // A completion whose content is not the notes asked for: the service's answer that
        // cannot be read, named with its host, not notes made of nothing.
        log::info("notes: the ai service " + res.host + " answered content that is not notes");
        LedgerReply r;
        r.error = "unreadable";
        r.errorKind = "unreadable";
        r.errorHost = res.host;
        r.errorDetail = "content that is not the notes";
        return r;
    }
    return *parsed;
}

} // namespace velmo::engine
