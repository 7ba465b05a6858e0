// Fails, naming the file and line, when a file under the source folder includes a header
// of a layer that is not below its own.
//
//   layering-check <src folder> <rank> <rank> ...
//
// Each <rank> is one rank of the layer table, bottom first: its folders separated by
// spaces. A file belongs to the longest folder of the table that holds it, and so does an
// include "x/y/z.h" (so "connectors/views" wins over "connectors"). Includes of a file's
// own layer, of headers outside every layer (Qt's, the system's) and of generated headers
// pass.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Table {
    std::map<std::string, int> rank;  // folder -> rank
    std::vector<std::string> longestFirst;

    std::optional<std::string> layerOf(const std::string& path) const {
        for (const auto& f : longestFirst)
            if (path.rfind(f + "/", 0) == 0)
                return f;
        return std::nullopt;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: layering-check <src folder> <rank>...\n";
        return 2;
    }
    const fs::path src = argv[1];
    Table table;
    for (int i = 2; i < argc; ++i) {
        std::istringstream folders(argv[i]);
        for (std::string f; folders >> f;)
            table.rank[f] = i - 2;
    }
    for (const auto& [f, r] : table.rank)
        table.longestFirst.push_back(f);
    std::sort(table.longestFirst.begin(), table.longestFirst.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    int files = 0;
    int failures = 0;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".in"))
            paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        const std::string rel = fs::relative(path, src).generic_string();
        ++files;
        const auto own = table.layerOf(rel);
        if (!own) {
            std::cerr << rel << ": not in any layer of the table\n";
            ++failures;
            continue;
        }
        std::ifstream in(path);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string target = m[1];
            const auto other = table.layerOf(target);
            if (!other || *other == *own)
                continue;
            if (table.rank.at(*other) >= table.rank.at(*own)) {
                std::cerr << rel << ":" << n << ": includes \"" << target << "\" of layer " << *other
                          << ", which is not below " << *own << "\n";
                ++failures;
            }
        }
    }
    if (failures > 0) {
        std::cerr << failures << " include(s) run against the layers\n";
        return 1;
    }
    std::cout << "layering: " << files << " files, every include points down\n";
    return 0;
}
