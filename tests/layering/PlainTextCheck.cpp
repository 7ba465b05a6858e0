// Fails, naming the file and line, when a text element of a view (Text, Label, TextEdit,
// TextArea) leaves its format to Qt's guess. Titles, names, notes and answers come from the
// AI notes, the engine or other people, and Qt's guess reads "<img src=…>" in them as
// markup (and fetches the image). Every text element states its format: plain, or styled
// only where the file is named on the command line ("Preview.qml" for the island's
// preview, which builds its markup from escaped text).
// Qt's attached tooltip (ToolTip.text, ToolTip.visible, ToolTip.show()) guesses the same way
// and draws in the platform style, so it is a fault anywhere: views declare a KitToolTip.
//
//   plaintext-check <src folder> [file allowed styled text] ...
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The text with comments and string literals blanked out (lengths and lines kept), so that
// braces are counted and properties found in code only.
std::string codeOnly(const std::string& text) {
    std::string out = text;
    enum { code, line, block, dq, sq, bq } state = code;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case code:
            if (c == '/' && next == '/')
                state = line;
            else if (c == '/' && next == '*')
                state = block;
            else if (c == '"')
                state = dq;
            else if (c == '\'')
                state = sq;
            else if (c == '`')
                state = bq;
            break;
        case line:
            if (c == '\n')
                state = code;
            else
                out[i] = ' ';
            break;
        case block:
            if (c == '*' && next == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                state = code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case dq:
        case sq:
        case bq: {
            const char end = state == dq ? '"' : state == sq ? '\'' : '`';
            if (c == '\\') {
                out[i] = ' ';
                if (i + 1 < out.size() && text[i + 1] != '\n')
                    out[++i] = ' ';
            } else if (c == end) {
                state = code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        }
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: plaintext-check <src folder> [file allowed styled text] ...\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::set<std::string> styledAllowed;
    for (int i = 2; i < argc; ++i)
        styledAllowed.insert(argv[i]);

    // An object of one of the text types opens here: at the start of a line, after a
    // property name ("contentItem: Text {") or as an inline component ("component X: Text {").
    const std::regex opening(R"((^|[:\s])(Text|Label|TextEdit|TextArea)\s*\{)");
    const std::regex format(R"(\btextFormat\s*:\s*(\w+)\.(\w+))");
    // "ToolTip." not preceded by a name character or a dot: the attached tooltip, not
    // KitToolTip or a qualified id.
    const std::regex attachedToolTip(R"((^|[^\w.])ToolTip\s*\.\s*(\w+))");
    int faults = 0;
    int elements = 0;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".qml")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string code = codeOnly(buffer.str());
        for (auto it = std::sregex_iterator(code.begin(), code.end(), attachedToolTip); it != std::sregex_iterator(); ++it) {
            const size_t line = size_t(std::count(code.begin(), code.begin() + it->position(0), '\n')) + 1;
            std::cerr << fs::relative(file, root).string() << ":" << line << ": attached ToolTip." << (*it)[2]
                      << " (Qt's tooltip reads its text as markup; declare a KitToolTip)\n";
            ++faults;
        }
        for (auto it = std::sregex_iterator(code.begin(), code.end(), opening); it != std::sregex_iterator(); ++it) {
            const size_t open = size_t(it->position(0) + it->length(0)) - 1;  // the "{"
            // The element's own properties: depth 1 between its braces.
            std::string own;
            int depth = 1;
            size_t i = open + 1;
            for (; i < code.size() && depth > 0; ++i) {
                const char c = code[i];
                if (c == '{' || c == '[' || c == '(')
                    ++depth;
                else if (c == '}' || c == ']' || c == ')')
                    --depth;
                own += depth == 1 || c == '\n' ? c : ' ';
            }
            ++elements;
            const size_t line = size_t(std::count(code.begin(), code.begin() + long(open), '\n')) + 1;
            const std::string where = fs::relative(file, root).string() + ":" + std::to_string(line);
            std::smatch m;
            if (!std::regex_search(own, m, format)) {
                std::cerr << where << ": " << (*it)[2] << " without textFormat (outside text would be read as markup)\n";
                ++faults;
            } else if (m[2] != "PlainText" && !styledAllowed.count(file.filename().string())) {
                std::cerr << where << ": " << (*it)[2] << " with textFormat " << m[1] << "." << m[2]
                          << " (only plain text, or styled text built from escaped text in an allowed file)\n";
                ++faults;
            }
        }
    }
    if (elements == 0) {
        std::cerr << "no text elements found under " << root << "\n";
        return 1;
    }
    std::cout << elements << " text elements checked, " << faults << " faults\n";
    return faults == 0 ? 0 : 1;
}
