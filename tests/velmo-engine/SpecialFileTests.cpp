// What may sit in the engine's folders under a file's name without being a file anyone
// wrote: a FIFO (a plain open waits for a writer for ever), a link to an endless device,
// a sparse file that claims 40 GB while taking no disk. The engine reads none of them, says
// so in its log, and still starts, answers and exits when the app lets it go.
#include "TestKit.h"

#include "Index.h"
#include "IndexFiles.h"
#include "RegularFile.h"
#include "ReplacingWrite.h"

#include <algorithm>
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
    if (kind == "link loop") {
        fs::create_symlink(path.filename(), path, ec);
        return !ec;
    }
    if (kind == "dangling link") {
        fs::create_symlink(path.filename().string() + ".gone", path, ec);
        return !ec;
    }
    if (kind == "folder")
        return fs::create_directory(path, ec);
    if (kind == "not a database") {
        std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
        return fs::exists(path);
    }
    if (kind == "unreadable") {
        { std::ofstream(path, std::ios::binary) << "x"; }
        return ::chmod(path.c_str(), 0) == 0;
    }
    { std::ofstream(path, std::ios::binary); }
    return ::truncate(path.c_str(), 40LL * 1024 * 1024 * 1024) == 0;
}

// What lies in `folder` under names starting with `prefix`.
std::vector<std::string> namesIn(const fs::path& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string specialReason(const std::string& kind, std::uintmax_t limit)
{
    return kind == "huge sparse file" ? "larger than " + std::to_string(limit) + " bytes" : "not a regular file";
}

// A Markdown file of the repository source, as the indexer gets it.
Doc markdown(const std::string& path, const std::string& text)
{
    Doc d;
    d.source = "repo";
    d.kind = "code";
    d.path = path;
    d.title = path;
    d.text = text;
    d.form = Doc::Form::Markdown;
    return d;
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

// A file the engine keeps for itself is read only as the regular file it wrote: a link in
// its place, to a file outside or to a folder, gives nothing of what it points at.
ENGINE_TEST(Unit, regularFileRefusesALinkWhenAsked)
{
    kit::TempDir dir;
    kit::TempDir elsewhere;
    elsewhere.write("theirs.json", "{\"theirs\": true}");
    const struct {
        const char* kind;
        std::optional<std::string> data;
        const char* why;
    } cases[] = {
        {"link to an outside file", std::nullopt, "not a regular file"},
        {"link to a folder", std::nullopt, "not a regular file"},
        {"FIFO", std::nullopt, "not a regular file"},
        {"regular file", "{\"theirs\": true}", ""},
    };
    for (const auto& c : cases) {
        const std::string kind = c.kind;
        const fs::path path = dir.file("state.json");
        std::error_code ec;
        fs::remove(path, ec);
        if (kind == "link to an outside file")
            fs::create_symlink(elsewhere.file("theirs.json"), path);
        else if (kind == "link to a folder")
            fs::create_symlink(elsewhere.path(), path);
        else if (kind == "FIFO")
            REQUIRE(plantSpecial("FIFO", path));
        else
            fs::copy_file(elsewhere.file("theirs.json"), path);
        for (const bool head : {false, true}) {
            std::string why = "unset";
            const auto got = head ? regularFile::readHead(path, 1024, &why, regularFile::Links::refuse)
                                  : regularFile::read(path, 1024, &why, regularFile::Links::refuse);
            CHECK_EQ(kind + ": " + got.value_or("(none)"), kind + ": " + c.data.value_or("(none)"));
            CHECK_EQ(kind + ": " + why, kind + ": " + c.why);
        }
        // Followed when the file may be a link, as one in an indexed folder.
        if (kind == "link to an outside file")
            CHECK_EQ(regularFile::read(path, 1024).value_or("(none)"), std::string("{\"theirs\": true}"));
    }
    CHECK_EQ(kit::readFile(elsewhere.file("theirs.json")), std::string("{\"theirs\": true}"));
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

// The index is a cache of the sources: whatever lies under the name of its database or of
// one of SQLite's companion files and cannot serve is set aside beside it, and an empty
// index that works takes its place. A FIFO is never opened so that it could wait.
ENGINE_TEST(Unit, anIndexThatCannotBeOpenedIsSetAsideForAnEmptyOne)
{
    const struct {
        const char* file;
        const char* kind;
        const char* why; // the start of the reason; empty: the index is kept
    } cases[] = {
        {"main.db", "FIFO", "main.db: not a regular file"},
        {"main.db", "device link", "main.db: not a regular file"},
        {"main.db", "link loop", "main.db: Too many levels of symbolic links"},
        {"main.db", "folder", "main.db: not a regular file"},
        {"main.db", "unreadable", "main.db: Permission denied"},
        {"main.db", "not a database", "file is not a database"},
        {"main.db", "huge sparse file", "file is not a database"},
        {"main.db-wal", "FIFO", "main.db-wal: not a regular file"},
        {"main.db-wal", "device link", "main.db-wal: not a regular file"},
        {"main.db-wal", "dangling link", "main.db-wal: a link to nothing"},
        {"main.db-shm", "FIFO", "main.db-shm: not a regular file"},
        {"main.db-shm", "device link", "main.db-shm: not a regular file"},
        {"main.db-journal", "FIFO", "main.db-journal: not a regular file"},
        {"main.db-journal", "unreadable", "main.db-journal: Permission denied"},
        {"main.db", "index", ""},
    };
    for (const auto& c : cases) {
        const std::string kind = c.kind;
        if (kind == "unreadable" && ::geteuid() == 0)
            continue; // nothing is unreadable to the superuser
        kit::TempDir dir;
        const fs::path db = dir.file("index/main.db");
        {
            // An index that held a passage, then the thing planted over one of its files.
            Index earlier(db.string());
            Index::Writer w(earlier);
            w.add(markdown("old.md", "# 옛 문서\n\n배포는 목요일에 합니다.\n"));
            w.commit();
        }
        if (kind != "index")
            REQUIRE(plantSpecial(kind, dir.file(std::string("index/") + c.file)));
        const std::string label = std::string(c.file) + " " + c.kind;

        Index index(db.string());
        const std::string why = c.why;
        if (why.empty()) {
            CHECK_EQ(index.setAside(), std::string());
            CHECK_EQ(index.count(), 1LL);
            continue;
        }
        CHECK_EQ(label + ": " + index.setAside().substr(0, why.size()), label + ": " + why);
        CHECK_EQ(index.count(), 0LL);
        // Beside it under a name of its own, a companion named after its database's copy.
        const std::string file = c.file;
        const std::string said = index.setAside();
        const size_t at = said.find(file + " kept as ");
        REQUIRE(at != std::string::npos);
        std::string copy = said.substr(at + file.size() + 9);
        copy = copy.substr(0, copy.find(','));
        CHECK_EQ(copy.rfind("main.db.bad-", 0), size_t(0));
        CHECK_EQ(copy.substr(copy.size() - (file.size() - 7)), file.substr(7));
        CHECK(fs::symlink_status(dir.file("index/" + copy)).type() != fs::file_type::not_found);
        // The new index takes passages and finds them.
        {
            Index::Writer w(index);
            w.add(markdown("new.md", "# 새 문서\n\n롤백은 make rollback 으로 합니다.\n"));
            w.commit();
        }
        const auto hits = index.search("make rollback", SearchOptions{});
        CHECK_EQ(label + ": " + (hits.empty() ? std::string("(none)") : hits[0].chunk.path), label + ": new.md");
    }
    // A second setting aside keeps only the latest copy.
    kit::TempDir dir;
    REQUIRE(plantSpecial("FIFO", dir.file("index/main.db")));
    { Index first(dir.file("index/main.db")); }
    REQUIRE(plantSpecial("device link", dir.file("index/main.db")));
    { Index second(dir.file("index/main.db")); }
    CHECK_EQ(namesIn(dir.file("index"), "main.db.bad-").size(), size_t(1));
}

// Setting an index aside takes only the copies it set aside itself: a user's file under
// the very name it gives one, of its mode, and a copy of its own put back by hand (another
// file with the same bytes) stay byte for byte; what it removes, it says.
ENGINE_TEST(Unit, settingAnIndexAsideTakesOnlyItsOwnEarlierCopies)
{
    kit::TempDir dir;
    const fs::path index = dir.file("index");
    const fs::path db = index / "main.db";
    REQUIRE(plantSpecial("FIFO", db));
    CHECK_EQ(indexFiles::setAside(db, "20260101T090000Z"), std::string("main.db kept as main.db.bad-20260101T090000Z"));
    const std::string own = "main.db.bad-20260101T090000Z";
    // The user's: a file of the form, 0600, and a copy of a real index under the form's name.
    const std::string users = "main.db.bad-20250101T090000Z";
    const std::string putBack = "main.db.bad-20250102T090000Z";
    std::ofstream(index / users) << "the user's own";
    ::chmod((index / users).c_str(), 0600);
    { Index other(dir.file("elsewhere/other.db")); }
    fs::copy_file(dir.file("elsewhere/other.db"), index / putBack);
    ::chmod((index / putBack).c_str(), 0600);
    const std::string putBackBytes = kit::readFile((index / putBack).string());

    REQUIRE(plantSpecial("FIFO", db));
    CHECK_EQ(indexFiles::setAside(db, "20260101T100000Z"),
             std::string("earlier copy " + own + " removed, main.db kept as main.db.bad-20260101T100000Z"));
    CHECK(fs::symlink_status(index / own).type() == fs::file_type::not_found);
    CHECK_EQ(kit::readFile((index / users).string()), std::string("the user's own"));
    CHECK_EQ(kit::readFile((index / putBack).string()), putBackBytes);
    CHECK_EQ(namesIn(index, "main.db.bad-").size(), size_t(3));
    // A user's file under the name the next copy would take is not replaced either.
    std::ofstream(index / "main.db.bad-20260101T110000Z") << "mine too";
    REQUIRE(plantSpecial("FIFO", db));
    indexFiles::setAside(db, "20260101T110000Z");
    CHECK_EQ(kit::readFile((index / "main.db.bad-20260101T110000Z").string()), std::string("mine too"));
}

// The index is the engine's own: a link in the place of its database or of a companion
// file, even to a working index elsewhere, is set aside as a link and never opened, so the
// index it points at keeps every byte and gets no companion files of SQLite's.
ENGINE_TEST(Unit, anIndexThatIsALinkIsSetAsideAndNotWrittenThrough)
{
    for (const char* file : {"main.db", "main.db-wal"}) {
        kit::TempDir dir;
        kit::TempDir elsewhere;
        const fs::path outside = elsewhere.file("other/main.db");
        {
            Index other(outside.string());
            Index::Writer w(other);
            w.add(markdown("theirs.md", "# 남의 문서\n\n이 색인은 다른 프로그램의 것입니다.\n"));
            w.commit();
        }
        const std::vector<std::string> before = namesIn(outside.parent_path(), "");
        const std::string bytes = kit::readFile(outside.string());
        const fs::path db = dir.file("index/main.db");
        if (std::string(file) == "main.db") {
            fs::create_directories(db.parent_path());
            fs::create_symlink(outside, db);
        } else {
            { Index mine(db.string()); }
            fs::create_symlink(outside, dir.file("index/main.db-wal"));
        }
        Index index(db.string());
        const std::string said = index.setAside();
        CHECK_EQ(said.substr(0, std::string(file).size() + 20), std::string(file) + ": not a regular file");
        CHECK_EQ(index.count(), 0LL);
        CHECK(index.search("다른 프로그램", SearchOptions{}).empty());
        CHECK_EQ(kit::readFile(outside.string()), bytes);
        CHECK_EQ(namesIn(outside.parent_path(), ""), before);
        // Kept beside the index as the link it was.
        bool keptAsLink = false;
        for (const std::string& name : namesIn(dir.file("index"), "main.db.bad-"))
            keptAsLink = keptAsLink || fs::is_symlink(fs::symlink_status(dir.file("index/" + name)));
        CHECK(keptAsLink);
    }
}

// At launch, an index that cannot be opened no longer stops the engine: it is set aside,
// the log says so, the engine answers, counts nothing as fetched, and a refresh builds the
// index again.
ENGINE_TEST(Sources, anIndexThatCannotBeOpenedIsBuiltAgain)
{
    const struct {
        const char* file;
        const char* kind;
    } cases[] = {
        {"main.db", "FIFO"},
        {"main.db", "device link"},
        {"main.db-wal", "FIFO"},
        {"main.db-shm", "device link"},
        {"main.db-journal", "folder"},
    };
    for (const auto& c : cases) {
        kit::TempDir repo;
        repo.write("docs/deploy.md", "# 배포 가이드\n\n문제가 생기면 make rollback 으로 되돌립니다.\n");
        kit::TempDir root;
        root.write("data/state.json", R"({"built_at":"2026-01-01T00:00:00+0000","repo_signature":"x"})");
        REQUIRE(plantSpecial(c.kind, root.file(std::string("index/") + c.file)));
        kit::Engine::Setup setup;
        setup.root = root.path();
        setup.args = {"--index-dir", "index", "--data-dir", "data", "--repo-dir", repo.path(), "--exit-on-stdin-eof"};
        kit::Engine e(setup);
        const std::string label = std::string(c.file) + " " + c.kind;
        const kit::Reply state = e.get("/index");
        CHECK_EQ(label + ": " + std::to_string(state.status), label + ": 200");
        CHECK(!state.json.contains("built_at"));
        CHECK(e.log().find("search index set aside (" + std::string(c.file) + ": ") != std::string::npos);
        CHECK_EQ(e.post("/index/refresh", Json::object()).json["started"], Json(true));
        CHECK_EQ(e.waitForRefresh()["refresh"]["state"], Json("done"));
        const Json r = e.post("/ask", {{"text", "make rollback"}, {"context", Json::array()}, {"sample", false}}).json;
        CHECK_EQ(label + ": " + (r["cards"].empty() ? std::string("(none)") : r["cards"][0]["path"].get<std::string>()),
                 label + ": docs/deploy.md");
        e.closeStdin();
        CHECK_EQ(e.waitExit(30000), 0);
    }
}

// The engine's own files are written through temporary files of a form no user gives a
// file, made for the user alone; a start removes what a cut write left of those and
// nothing else: not a user's copy, an earlier version's fixed name, a link, a folder, a
// file of the form open to others or with a second name, nor another account's.
ENGINE_TEST(Unit, replacingWritesTakeOnlyTheirOwnLeftovers)
{
    kit::TempDir dir;
    const ::mode_t before = ::umask(0277);
    CHECK_EQ(replacingWrite::write(dir.path(), "state.json", "{}"), std::string());
    ::umask(before);
    CHECK_EQ(kit::readFile(dir.file("state.json")), std::string("{}"));
    struct stat st {};
    REQUIRE(::stat(dir.file("state.json").c_str(), &st) == 0);
    CHECK_EQ(int(st.st_mode & 07777), 0600);
    CHECK(namesIn(dir.path(), ".").empty());

    auto plant = [&](const std::string& name, ::mode_t mode) {
        dir.write(name, "{\"half\": ");
        return ::chmod(dir.file(name).c_str(), mode) == 0;
    };
    const std::string cut = ".state.json.velmo-save-Ab12Cd34Ef56";
    REQUIRE(plant(cut, 0600));
    const std::vector<std::string> staying{
        ".state.json.tmp", "state.json.backup", "state.json.Ab12Cd", ".state.json.velmo-save-Ab12Cd34Ef5",
        ".other.json.velmo-save-Ab12Cd34Ef56", ".state.json.velmo-save-Gh78Ij90Kl12"};
    for (const std::string& name : staying)
        REQUIRE(plant(name, name == ".state.json.velmo-save-Gh78Ij90Kl12" ? 0644 : 0600));
    std::error_code ec;
    fs::create_symlink(dir.file("state.json.backup"), dir.file(".state.json.velmo-save-Li12Nk34Li56"), ec);
    REQUIRE(!ec);
    fs::create_directory(dir.file(".state.json.velmo-save-Fo12Ld34Er56"), ec);
    REQUIRE(!ec);
    const std::string others = ".state.json.velmo-save-Ot12He34Rs56";
    REQUIRE(plant(others, 0600));
    const bool givenAway = ::geteuid() == 0 && ::chown(dir.file(others).c_str(), 65534, 65534) == 0;

    std::vector<std::string> removed = replacingWrite::removeLeftovers(dir.path(), {"state.json"});
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected{cut};
    if (!givenAway)
        expected.push_back(others);
    std::sort(expected.begin(), expected.end());
    CHECK_EQ(removed, expected);
    for (const std::string& name : staying)
        CHECK(fs::exists(fs::symlink_status(dir.file(name))));
    CHECK(fs::is_symlink(fs::symlink_status(dir.file(".state.json.velmo-save-Li12Nk34Li56"))));
    CHECK(fs::is_directory(dir.file(".state.json.velmo-save-Fo12Ld34Er56")));
    CHECK_EQ(fs::exists(dir.file(others)), givenAway);
    CHECK_EQ(kit::readFile(dir.file("state.json.backup")), std::string("{\"half\": "));
    CHECK(replacingWrite::temporaryOf("state.json.Ab12Cd") == std::nullopt);
    CHECK(replacingWrite::temporaryOf(".state.json.velmo-save-Ab12Cd34Ef56") == std::optional<std::string>("state.json"));
}
