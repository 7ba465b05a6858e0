// What may sit in the engine's folders under a file's name without being a file anyone
// wrote: a FIFO (a plain open waits for a writer for ever), a link to an endless device,
// a sparse file that claims 40 GB while taking no disk. The engine reads none of them, says
// so in its log, and still starts, answers and exits when the app lets it go.
#include "TestKit.h"

#include "RegularFile.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kit::Json;
using namespace velmo::engine;
namespace fs = std::filesystem;

namespace {

const char* const specialKinds[] = {"FIFO", "device link", "huge sparse file"};

// Puts a thing of that kind at `path`.
bool plantSpecial(const std::string& kind, const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::error_code ec;
    fs::remove(path, ec);
    if (kind == "FIFO")
        return ::mkfifo(path.c_str(), 0600) == 0;
    if (kind == "device link") {
        fs::create_symlink("/dev/zero", path, ec);
        return !ec;
    }
    { std::ofstream(path, std::ios::binary); }
    return ::truncate(path.c_str(), 40LL * 1024 * 1024 * 1024) == 0;
}

std::string specialReason(const std::string& kind, std::uintmax_t limit)
{
    return kind == "huge sparse file" ? "larger than " + std::to_string(limit) + " bytes" : "not a regular file";
}

} // namespace

ENGINE_TEST(Unit, regularFileReadsOnlyRegularFilesWithinTheLimit)
{
    kit::TempDir dir;
    dir.write("small", "abc");
    dir.write("long", std::string(20, 'x'));
    const struct {
        const char* kind;  // a file written above, or a thing planted
        bool head;         // readHead instead of read
        std::optional<std::string> data;
        const char* why;
    } cases[] = {
        {"small", false, "abc", ""},
        {"long", false, std::nullopt, "larger than 16 bytes"},
        {"long", true, std::string(16, 'x'), ""},
        {"missing", false, std::nullopt, ""},
        {"FIFO", false, std::nullopt, "not a regular file"},
        {"FIFO", true, std::nullopt, "not a regular file"},
        {"device link", true, std::nullopt, "not a regular file"},
        {"huge sparse file", false, std::nullopt, "larger than 16 bytes"},
        {"huge sparse file", true, std::string(16, '\0'), ""},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.file(c.kind);
        if (std::string(c.kind) == "FIFO" || std::string(c.kind) == "device link" ||
            std::string(c.kind) == "huge sparse file")
            REQUIRE(plantSpecial(c.kind, path));
        std::string why = "unset";
        const auto got = c.head ? regularFile::readHead(path, 16, &why) : regularFile::read(path, 16, &why);
        CHECK_EQ(got.has_value(), c.data.has_value());
        CHECK_EQ(got.value_or("(none)"), c.data.value_or("(none)"));
        CHECK_EQ(why, std::string(c.why));
    }
}

ENGINE_TEST(Sample, specialFilesInItsFoldersAreSkipped)
{
    for (const std::string kind : specialKinds) {
        kit::TempDir root;
        root.write("sample/README.md", "# 연습\n\n배포는 화요일에 해요.\n");
        REQUIRE(plantSpecial(kind, root.file("sample/questions.json")));
        REQUIRE(plantSpecial(kind, root.file("data/state.json")));
        REQUIRE(plantSpecial(kind, root.file("index/sample.signature")));
        kit::Engine::Setup setup;
        setup.root = root.path();
        setup.args = {"--index-dir", "index", "--data-dir", "data", "--sample-dir", root.file("sample"),
                      "--exit-on-stdin-eof"};
        kit::Engine e(setup);
        Json state;
        for (int i = 0; i < 3000 && state["sample"]["ready"] != Json(true); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state = e.get("/index").json;
        }
        CHECK_EQ(state["sample"]["ready"], Json(true));
        CHECK_EQ(state["sample"]["questions"], Json::array());
        const std::string log = e.log();
        CHECK(log.find("practice questions skipped: questions.json (" + specialReason(kind, 4 * 1024 * 1024) + ")") !=
              std::string::npos);
        CHECK(log.find("data/state.json unreadable (" + specialReason(kind, 4 * 1024 * 1024) + ")") != std::string::npos);
        // Let go by the app, it ends; a bounded wait only tells a hang from an exit.
        e.closeStdin();
        CHECK_EQ(e.waitExit(30000), 0);
    }
}
