// Fails, naming the file and line, when a text element of a view (Text, Label, TextEdit,
// TextArea) leaves its format to Qt's guess. Titles, names, notes and answers come from the
// AI notes, the engine or other people, and Qt's guess reads "<img src=…>" in them as
// markup (and fetches the image). Every text element states its format: plain, or styled
// only where the file is named on the command line ("Preview.qml" for the island's
// preview, which builds its markup from escaped text).
// Qt's attached tooltip (ToolTip.text, ToolTip.visible, ToolTip.show()) guesses the same way
// and draws in the platform style, so it is a fault anywhere: views declare a KitToolTip.
// Qt's text fields draw their placeholder with the same guess, so a placeholder fed from
// data (anything but a string literal) is a fault unless the field is a KitTextField, whose
// placeholder is plain (an inline component based on it counts as one).
//
//   plaintext-check <src folder> [file allowed styled text] ...
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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

// The type of the object whose braces enclose `at`: the name before its opening brace
// ("TextField" in "contentItem: TextField {"), empty at the top level.
std::string enclosingType(const std::string& code, size_t at) {
    int depth = 0;
    for (size_t i = at; i-- > 0;) {
        const char c = code[i];
        if (c == '}' || c == ']' || c == ')')
            ++depth;
        else if (c == '[' || c == '(')
            --depth;
        else if (c == '{' && depth-- == 0) {
            size_t end = i;
            while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1])))
                --end;
            size_t start = end;
            while (start > 0 && (std::isalnum(static_cast<unsigned char>(code[start - 1])) || code[start - 1] == '_' ||
                                 code[start - 1] == '.'))
                --start;
            return code.substr(start, end - start);
        }
    }
    return {};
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
    const std::regex placeholder(R"(\bplaceholderText\s*:)");
    // A string literal alone on its line (the check sees it blanked, its quotes kept).
    const std::regex literal(R"(^\s*("[ ]*"|'[ ]*')\s*;?\s*(\}|$))");
    const std::regex inlineComponent(R"(\bcomponent\s+(\w+)\s*:\s*([\w.]+)\s*\{)");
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
        std::map<std::string, std::string> components;
        for (auto it = std::sregex_iterator(code.begin(), code.end(), inlineComponent); it != std::sregex_iterator(); ++it)
            components[(*it)[1]] = (*it)[2];
        for (auto it = std::sregex_iterator(code.begin(), code.end(), placeholder); it != std::sregex_iterator(); ++it) {
            const size_t from = size_t(it->position(0) + it->length(0));
            const std::string rest = code.substr(from, code.find('\n', from) - from);
            if (std::regex_search(rest, literal))
                continue;
            std::string type = enclosingType(code, size_t(it->position(0)));
            for (int hops = 0; hops < 8 && components.count(type); ++hops)
                type = components[type];
            if (type == "KitTextField")
                continue;
            const size_t line = size_t(std::count(code.begin(), code.begin() + it->position(0), '\n')) + 1;
            std::cerr << fs::relative(file, root).string() << ":" << line << ": placeholderText fed from data in "
                      << (type.empty() ? std::string("an object") : type)
                      << " (Qt's placeholder reads it as markup; use a KitTextField)\n";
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
