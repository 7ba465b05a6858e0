/*
 * Cuts a document into titled passages whose line ranges don't overlap. chunkDoc splits the text
 * into lines and picks line ranges by form: one range per heading section for Markdown, the whole
 * document otherwise. Each range goes to windows, which appends its passages to a shared output
 * list in document order. For code, windows also asks declaredSymbol for a name to put in each
 * passage's title. Line indexes are 0-based with exclusive ends until a passage is stored.
 */
#include "Chunker.h"

#include "Text.h"

#include <algorithm>

namespace velmo::engine {

namespace {

constexpr int kWindow = 40;
constexpr size_t kMaxBytes = 4000;
constexpr size_t kMaxLineBytes = 1200;

bool blank(const std::string& s) { return text::trim(s).empty(); }

// Counts the leading '#' characters and returns 0 unless there are one to six with a space right
// after, so "## Use" gives 2 while "#tag" and an indented "# Use" give 0.
int headingLevel(const std::string& line)
{
    int n = 0;
    while (n < int(line.size()) && line[size_t(n)] == '#')
        ++n;
    if (n == 0 || n > 6 || n >= int(line.size()) || line[size_t(n)] != ' ')
        return 0;
    return n;
}

// Splits lines [a, b) into windows, preferring blank lines as cut points.
void windows(const std::vector<std::string>& lines, int a, int b, const std::string& title,
             bool symbolTitles, const std::string& fileTitle, std::vector<Piece>& out)
{
    int start = a;
    while (start < b) {
        int end;
        // With no blank lines, 52 remaining lines stay one window while 53 become 40 and 13.
        if (b - start <= kWindow + 12) {
            end = b; // a short tail joins this window
        } else {
            end = start + kWindow;
            // Searches backwards, so the last blank line among the window's 26th to 48th lines
            // wins. With blanks at the 30th and 45th, the window ends after the 45th and keeps
            // that blank; with none it ends after 40.
            for (int k = std::min(b, start + kWindow + 8) - 1; k >= start + 25; --k)
                if (blank(lines[size_t(k)])) {
                    end = k + 1;
                    break;
                }
        }
        // Keep passages under the byte limit.
        size_t bytes = 0;
        int cut = start;
        for (; cut < end; ++cut) {
            // Counts a long line at its clipped size plus the newline, matching what the body
            // receives. Three 1200-byte lines make 3603 bytes; a fourth would make 4804, so it
            // starts the next window.
            bytes += std::min(lines[size_t(cut)].size(), kMaxLineBytes) + 1;
            if (bytes > kMaxBytes && cut > start)
                break;
        }
        // The loop in this function ends only because each window takes at least one line.
        end = std::max(cut, start + 1);
        Piece p;
        p.lineStart = start + 1;
        // The exclusive 0-based end equals the inclusive 1-based last line, so no adjustment is
        // needed. It still counts trailing blank lines that are stripped from the text below.
        p.lineEnd = end;
        std::string body;
        bool any = false;
        std::string symbol;
        for (int k = start; k < end; ++k) {
            const std::string& l = lines[size_t(k)];
            body += l.size() > kMaxLineBytes ? text::clip(l, kMaxLineBytes) : l;
            body += '\n';
            if (!blank(l))
                any = true;
            // The first declaration in the window names it; later ones are ignored.
            if (symbolTitles && symbol.empty())
                symbol = declaredSymbol(l);
        }
        if (any) {
            while (!body.empty() && body.back() == '\n')
                body.pop_back();
            p.text = body;
            p.title = title;
            if (symbolTitles && !symbol.empty())
                p.title = fileTitle + " › " + symbol;
            out.push_back(std::move(p));
        }
        // Advances even when an all-blank window produced no passage.
        start = end;
    }
}

} // namespace

std::string declaredSymbol(const std::string& raw)
{
    std::string line = text::trim(raw);
    static const char* prefixes[] = {"export default async function ", "export default function ",
                                     "export async function ", "export function ", "export class ",
                                     "export interface ", "export type ", "export enum ", "export const ",
                                     "async function ", "function ", "pub async fn ", "pub fn ", "async fn ",
                                     "fn ", "pub struct ", "pub enum ", "pub trait ", "struct ", "class ",
                                     "interface ", "enum ", "trait ", "impl ", "def ", "async def ", "func ",
                                     "public class ", "public interface ", "public enum ", "final class ",
                                     "abstract class ", "data class ", "object ", "module ", "protocol ",
                                     "extension ", "namespace ", "type "};
    for (const char* p : prefixes) {
        if (text::startsWith(line, p)) {
            std::string rest = line.substr(std::char_traits<char>::length(p));
            if (text::startsWith(rest, "<")) // impl<T> Foo
                rest = rest.substr(std::min(rest.size(), rest.find('>') + 1));
            rest = text::trim(rest);
            std::string name;
            for (char c : rest) {
                if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == ':' || c == '.')
                    name.push_back(c);
                else
                    break;
            }
            // Drops punctuation that ends a declaration: "class Index:" collects "Index:" and
            // yields "Index", while inner separators as in "Index::load" stay.
            while (!name.empty() && (name.back() == ':' || name.back() == '.'))
                name.pop_back();
            if (!name.empty()) {
                std::string keyword = text::trim(p);
                const size_t space = keyword.rfind(' ');
                // Keeps only the last word of the prefix, so "pub async fn load()" becomes "fn
                // load".
                if (space != std::string::npos)
                    keyword = keyword.substr(space + 1);
                return keyword + " " + name;
            }
        }
    }
    return {};
}

std::vector<Piece> chunkDoc(const Doc& doc)
{
    std::vector<Piece> out;
    const std::vector<std::string> lines = text::lines(doc.text);
    const int n = int(lines.size());
    if (n == 0)
        return out;
    if (doc.form == Doc::Form::Code) {
        windows(lines, 0, n, doc.title, true, doc.title, out);
        return out;
    }
    if (doc.form == Doc::Form::Markdown) {
        // Sections start at headings; fenced code blocks do not hold headings.
        std::vector<std::pair<int, std::string>> starts; // line, heading
        // While this is set, a "# comment" inside a code block starts no section. A fence left
        // open therefore keeps the rest of the document in the current section.
        bool fenced = false;
        for (int i = 0; i < n; ++i) {
            const std::string& l = lines[size_t(i)];
            if (text::startsWith(text::trim(l), "```"))
                fenced = !fenced;
            if (!fenced && headingLevel(l) > 0) {
                std::string h = text::trim(l.substr(size_t(headingLevel(l))));
                starts.push_back({i, h});
            }
        }
        // Gives text before the first heading, or a document without headings, a section with an
        // empty heading, so that no lines are lost.
        if (starts.empty() || starts.front().first != 0)
            starts.insert(starts.begin(), {0, std::string()});
        for (size_t s = 0; s < starts.size(); ++s) {
            const int a = starts[s].first;
            const int b = s + 1 < starts.size() ? starts[s + 1].first : n;
            const std::string& h = starts[s].second;
            std::string title = doc.title;
            if (!h.empty() && h != doc.title)
                title = doc.title.empty() ? h : doc.title + " › " + h;
            // A heading alone joins the section below it.
            bool content = false;
            for (int k = a; k < b; ++k)
                if (!blank(lines[size_t(k)]) && !(k == a && !h.empty()))
                    content = true;
            // Moving the next section's start back keeps this heading in the text, while the title
            // comes from the next heading. The last section has no successor, so it is written
            // even if it is only a heading.
            if (!content && s + 1 < starts.size()) {
                starts[s + 1].first = a;
                continue;
            }
            windows(lines, a, b, title, false, doc.title, out);
        }
        return out;
    }
    // Prose: paragraphs until a window is full.
    windows(lines, 0, n, doc.title, false, doc.title, out);
    return out;
}

} // namespace velmo::engine
