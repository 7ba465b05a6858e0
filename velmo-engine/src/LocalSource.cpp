/*
 * Finds the indexable files below a folder, turns them into documents, and reads branch, commit
 * and GitHub repository from the folder's .git. listFolder walks the tree, keeps each file's path,
 * size and time and makes a signature of them; readFiles later reads the contents in path order.
 * readFolder gathers the documents at once, while streamFolder returns the listing's figures and a
 * function that reads on demand. folderSignature goes through the same walk without opening any
 * file, so its result can be compared with the signature of an earlier listing.
 */
#include "Sources.h"

#include "RegularFile.h"
#include "Text.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace velmo::engine {

namespace {

// Bounds which files become documents, not which ones count for the signature.
constexpr uintmax_t kMaxFileBytes = 512 * 1024;

// A FIFO or device in the folder (put in place after the walk looked) must not hang the read.
std::string readFile(const fs::path& p, uintmax_t limit)
{
    // A read that yields no value becomes an empty string, which the code below treats like an
    // empty file.
    return regularFile::readHead(p, limit).value_or(std::string());
}

bool looksBinary(const std::string& data)
{
    // A NUL byte in the first 8 KiB marks the data as binary; a later one goes unnoticed. UTF-16
    // text with ASCII letters counts as binary too.
    const size_t n = std::min<size_t>(data.size(), 8192);
    for (size_t i = 0; i < n; ++i)
        if (data[i] == '\0')
            return true;
    return false;
}

std::string extensionOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    // Cutting the folders off first keeps a dot in "v1.2/README" from being taken for the start of
    // an extension.
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // A leading dot starts a hidden name, not an extension: ".gitignore" gives an empty string,
    // "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0)
        return {};
    return text::lowerAscii(base.substr(dot + 1));
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One file the walk found: where it is below the root, and its size and modification time.
struct Found {
    // Refers to the buffer walk() reuses for the next file, so a callback that keeps the path has
    // to copy it.
    const std::string& rel; // with "/" between the parts
    uintmax_t size;
    long long time; // as std::filesystem's last_write_time counts it
};

long long fileTime(const struct stat& st)
{
    using namespace std::chrono;
    // Seconds and nanoseconds are joined, cut to the system clock's tick and moved to the file
    // clock, whose epoch need not be the Unix one.
    const auto since = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
    return (long long)file_clock::from_sys(system_clock::time_point(duration_cast<system_clock::duration>(since)))
        .time_since_epoch()
        .count();
}

// Hands every indexable regular file below root to onFile; symbolic links are not
// followed, skipped folders not entered, and a folder that cannot be read is passed over.
// A large checkout holds a hundred thousand files, and a refresh walks it each time: each
// folder is read by its own descriptor, the entry's type comes from the listing, and only
// a file whose name is indexable is looked at once more (one lstat relative to its
// folder, for its size and time).
template <class F>
void walk(const fs::path& root, F&& onFile)
{
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return;
    // An explicit stack instead of recursion: only the root and one folder are open at a time,
    // however deep the tree is. Files come out in no fixed order, so users of the walk sort them.
    std::vector<std::string> pending{std::string()}; // folders to list, relative to root
    std::string rel;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        // O_NOFOLLOW makes the open fail if the folder was replaced by a symbolic link after it
        // was listed.
        const int fd = ::openat(rootFd, folder.empty() ? "." : folder.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // On success the stream owns fd and closedir closes it; only on failure must fd be closed
        // by hand. Until then fd also serves the fstatat calls below.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        const std::string prefix = folder.empty() ? std::string() : folder + "/";
        while (const dirent* d = ::readdir(dir)) {
            const char* name = d->d_name;
            // "." has to be caught here: skippedFolder's rule for dots needs a second character
            // and would let it through, and the walk would list the same folder again and again.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            unsigned char type = d->d_type;
            struct stat st {};
            bool statted = false;
            // Some file systems leave the type out of the listing. The lstat made here then
            // supplies size and time as well, and statted saves the second one.
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                statted = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                if (!skippedFolder(name))
                    pending.push_back(prefix + name);
                continue;
            }
            // Symbolic links end here, as they are neither DT_DIR nor DT_REG, whichever way the
            // type was found.
            if (type != DT_REG)
                continue;
            rel.assign(prefix).append(name);
            if (!indexableName(rel))
                continue;
            if (!statted && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Replaced by another kind of file since it was listed.
            if (!S_ISREG(st.st_mode))
                continue;
            onFile(Found{rel, uintmax_t(st.st_size), fileTime(st)});
        }
        ::closedir(dir);
    }
    ::close(rootFd);
}

std::string trimRef(std::string s)
{
    s = text::trim(s);
    return s;
}

} // namespace

bool skippedFolder(const std::string& name)
{
    static const std::set<std::string> skipped = {"node_modules", "vendor", "build", "dist", "target", "out",
                                                  "__pycache__", "Pods", "DerivedData", "coverage", "venv",
                                                  "bower_components", "third_party", "obj", "bin"};
    // Leaves out hidden folders, .git among them, but keeps .github.
    if (name.size() > 1 && name[0] == '.' && name != ".github")
        return true;
    return skipped.count(name) > 0;
}

bool indexableName(const std::string& rel)
{
    static const std::set<std::string> extensions = {
        "md", "markdown", "mdx", "txt", "rst", "adoc", "c", "h", "cc", "cpp", "cxx", "hpp", "hh", "hxx", "m",
        "mm", "swift", "kt", "kts", "java", "scala", "go", "rs", "py", "rb", "php", "js", "jsx", "ts", "tsx",
        "mjs", "cjs", "vue", "svelte", "cs", "fs", "sql", "sh", "bash", "zsh", "fish", "ps1", "yaml", "yml",
        "toml", "ini", "cfg", "conf", "json", "html", "css", "scss", "less", "graphql", "gql", "proto", "tf",
        "hcl", "lua", "dart", "ex", "exs", "erl", "hs", "ml", "clj", "r", "jl", "pl", "cmake", "gradle", "qml",
        "el", "vim", "nix", "zig", "sol", "tex", "csv"};
    static const std::set<std::string> names = {"Makefile", "Dockerfile", "CMakeLists.txt", "README", "Gemfile",
                                                "Rakefile", "Procfile", "Justfile", "BUILD", "WORKSPACE"};
    const std::string base = baseName(rel);
    // Full names are tested first and by exact case, which lets files without an extension in.
    // Extensions are compared in lower case, so "NOTES.MD" passes.
    if (names.count(base))
        return true;
    const std::string ext = extensionOf(base);
    if (ext.empty() || !extensions.count(ext))
        return false;
    // Lock files and minified bundles hold nothing anyone asks about.
    static const std::set<std::string> noise = {"package-lock.json", "yarn.lock", "pnpm-lock.yaml", "Cargo.lock",
                                                "composer.lock", "Gemfile.lock", "poetry.lock"};
    if (noise.count(base) || text::endsWith(base, ".min.js") || text::endsWith(base, ".min.css"))
        return false;
    return true;
}

Doc::Form formFor(const std::string& path)
{
    const std::string ext = extensionOf(path);
    if (ext == "md" || ext == "markdown" || ext == "mdx" || ext == "rst" || ext == "adoc")
        return Doc::Form::Markdown;
    if (ext == "txt" || ext == "csv" || ext == "tex")
        return Doc::Form::Prose;
    // Whatever is not listed above counts as code, including names without an extension such as
    // Makefile.
    return Doc::Form::Code;
}

GitInfo readGitInfo(const std::string& rootIn)
{
    GitInfo info;
    const fs::path git = fs::path(rootIn) / ".git";
    std::error_code ec;
    // In a linked worktree or a submodule .git is a file, not a folder, and the info stays empty.
    if (!fs::is_directory(git, ec))
        return info;
    const std::string head = trimRef(readFile(git / "HEAD", 4096));
    std::string ref;
    // On a branch HEAD names a ref: "ref: refs/heads/main" gives the ref "refs/heads/main" after 5
    // characters and the branch "main" after another 11.
    if (text::startsWith(head, "ref: ")) {
        ref = head.substr(5);
        if (text::startsWith(ref, "refs/heads/"))
            info.branch = ref.substr(11);
        std::string sha = trimRef(readFile(git / ref, 4096));
        // Git may move refs out of their own files into packed-refs, so a missing file does not
        // mean a missing commit. In a repository without commits both lookups fail and the commit
        // stays empty.
        if (sha.empty()) {
            std::istringstream packed(readFile(git / "packed-refs", 4 * 1024 * 1024));
            std::string line;
            while (std::getline(packed, line)) {
                // An entry is 40 hex digits, a space and the ref. The header has its first space
                // earlier and the "^" lines have none, so both fall through.
                const size_t space = line.find(' ');
                if (space == 40 && line.substr(41) == ref)
                    sha = line.substr(0, 40);
            }
        }
        info.commit = sha;
    } else if (head.size() == 40) {
        // A detached HEAD holds the commit itself, and the branch stays empty.
        info.commit = head;
    }
    // The origin's address: git@github.com:owner/name.git or https://github.com/owner/name(.git)
    std::istringstream config(readFile(git / "config", 1024 * 1024));
    std::string line;
    bool inOrigin = false;
    while (std::getline(config, line)) {
        const std::string t = text::trim(line);
        if (text::startsWith(t, "[")) {
            // Each section header switches this anew, so the url of another remote or of a
            // submodule is not picked up.
            inOrigin = t == "[remote \"origin\"]";
            continue;
        }
        if (!inOrigin || !text::startsWith(t, "url"))
            continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        std::string url = text::trim(t.substr(eq + 1));
        std::string rest;
        for (const char* prefix : {"git@github.com:", "https://github.com/", "ssh://git@github.com/",
                                   "http://github.com/", "git://github.com/"})
            if (text::startsWith(url, prefix))
                rest = url.substr(std::char_traits<char>::length(prefix));
        if (text::endsWith(rest, ".git"))
            rest.resize(rest.size() - 4);
        if (github::validRepoName(rest))
            info.githubRepo = rest;
    }
    return info;
}

namespace {

// What folderSignature makes of the files a walk finds: their paths, sizes and times.
class Signature {
public:
    // Takes metadata only, so an edit shows through a changed size or modification time, not
    // through the content.
    void add(const Found& file)
    {
        m_parts.push_back(file.rel + ":" + std::to_string(file.size) + ":" + std::to_string(file.time));
    }
    std::string value()
    {
        // The directory listing promises no order; without sorting, the same tree could give
        // different values.
        std::sort(m_parts.begin(), m_parts.end());
        size_t h = 1469598103934665603ull;
        for (const auto& s : m_parts)
            for (char c : s) {
                // Xor, then multiply, byte by byte in the manner of FNV-1a. The unsigned product
                // wraps around on overflow, which the hash relies on.
                h ^= static_cast<unsigned char>(c);
                h *= 1099511628211ull;
            }
        // The leading count means that an existing folder without files gives "0-" and a hash,
        // which differs from the empty string folderSignature returns when there is no folder.
        return std::to_string(m_parts.size()) + "-" + std::to_string(h);
    }

private:
    std::vector<std::string> m_parts;
};

struct Folder {
    struct File {
        fs::path path;
        std::string rel;
        long long size = 0, time = 0; // as listed
    };
    fs::path root;
    std::vector<File> files; // by relative path
    std::string signature;   // as folderSignature gives it
};

std::optional<Folder> listFolder(const std::string& rootIn)
{
    std::error_code ec;
    Folder f;
    // Resolves symbolic links and ".." in the root, because walk() and the file paths build on it.
    f.root = fs::weakly_canonical(fs::path(rootIn), ec);
    if (ec || !fs::is_directory(f.root, ec))
        return std::nullopt;
    Signature signature;
    walk(f.root, [&](const Found& file) {
        // Added before the size check, so a change in a file too large to index still changes the
        // signature.
        signature.add(file);
        if (file.size <= kMaxFileBytes)
            f.files.push_back({f.root / file.rel, file.rel, (long long)file.size, file.time});
    });
    std::sort(f.files.begin(), f.files.end(), [](const auto& a, const auto& b) { return a.rel < b.rel; });
    f.signature = signature.value();
    return f;
}

// Reads the listed files in order and hands each text file's document over; a file
// `known` names is handed over unread.
bool readFiles(const Folder& folder, const std::string& source, bool localPaths, const GitInfo& git,
               const Progress& progress, const StopFlag& stop, const KnownFile& known,
               const std::function<void(Doc&&)>& each)
{
    // The commit is preferred for links, since a branch moves on and its link would then show
    // other content.
    const std::string ref = !git.commit.empty() ? git.commit : git.branch;
    const long long total = (long long)folder.files.size();
    long long done = 0;
    for (const auto& file : folder.files) {
        // Asked before each file. Documents handed over before the stop are not taken back; false
        // tells the caller that the run is incomplete.
        if (stop && stop())
            return false;
        const std::string& rel = file.rel;
        Doc d;
        d.unread = known && known(rel, file.size, file.time);
        std::string data;
        if (!d.unread)
            data = readFile(file.path, kMaxFileBytes);
        // Counted before the skip below, so empty and binary files move the progress too. With 120
        // files it reports at 50, 100 and 120.
        if (progress && (++done % 50 == 0 || done == total))
            progress(done, total);
        // An unread file has no data either, but must not be dropped as empty: it goes on with its
        // path, size and time and an empty text.
        if (!d.unread && (data.empty() || looksBinary(data)))
            continue;
        d.source = source;
        d.kind = "code";
        d.path = rel;
        d.title = baseName(rel);
        d.text = text::sanitize(data);
        d.form = formFor(rel);
        // Size and time come from the listing, not from the read, so they match what the signature
        // was made of. A file altered in between shows other values at the next walk.
        d.fileSize = file.size;
        d.fileTime = file.time;
        if (localPaths)
            d.localPath = file.path.string();
        if (!git.githubRepo.empty() && !ref.empty())
            d.githubUrl = "https://github.com/" + git.githubRepo + "/blob/" + ref + "/" + rel;
        each(std::move(d));
    }
    // For an empty folder this is the only report, as the loop never runs.
    if (progress)
        progress(total, total);
    return true;
}

FetchResult notFound()
{
    FetchResult r;
    r.errorKind = "engine";
    r.error = "folder not found";
    return r;
}

} // namespace

FetchResult readFolder(const std::string& root, const std::string& source, bool localPaths, const GitInfo& git,
                       const Progress& progress, const StopFlag& stop)
{
    const auto folder = listFolder(root);
    if (!folder)
        return notFound();
    FetchResult result;
    // Without a `known` function no file is passed over as unread, so each one is read here.
    if (!readFiles(*folder, source, localPaths, git, progress, stop, nullptr,
                   [&](Doc&& d) { result.docs.push_back(std::move(d)); })) {
        // All or nothing: a stopped run gives no partial set of documents.
        result.docs.clear();
        result.errorKind = "engine";
        result.error = "stopped";
        return result;
    }
    result.ok = true;
    result.commit = git.commit;
    return result;
}

FetchResult streamFolder(const std::string& root, const std::string& source, bool localPaths, const GitInfo& git,
                         const Progress& progress, const StopFlag& stop)
{
    auto folder = listFolder(root);
    if (!folder)
        return notFound();
    FetchResult result;
    // Says only that the folder could be listed. No content has been read yet; whether the reading
    // ran to its end is what the stream function returns.
    result.ok = true;
    result.commit = git.commit;
    // An upper bound for the documents, since empty and binary files drop out during the reading.
    result.count = (long long)folder->files.size();
    result.signature = folder->signature;
    // The function holds its own copies of the arguments, because it runs after this call has
    // returned. The listing sits behind a shared_ptr, so copies of the function share it. Files
    // added after the listing are not seen.
    result.stream = [folder = std::make_shared<Folder>(std::move(*folder)), source, localPaths, git, progress,
                     stop](const std::function<void(Doc&&)>& each, const KnownFile& known) {
        return readFiles(*folder, source, localPaths, git, progress, stop, known, each);
    };
    return result;
}

std::string folderSignature(const std::string& rootIn)
{
    std::error_code ec;
    // Resolves the root as listFolder does and uses the same walk, so an unchanged tree gives the
    // same string in both.
    const fs::path root = fs::weakly_canonical(fs::path(rootIn), ec);
    if (ec || !fs::is_directory(root, ec))
        return {};
    Signature signature;
    walk(root, [&](const Found& file) { signature.add(file); });
    return signature.value();
}

// Differs from builtAtNow only in how the zone is written, "Z" against "+0000".
std::string isoNow() { return text::utcNow("%Y-%m-%dT%H:%M:%SZ"); }

std::string builtAtNow() { return text::utcNow("%Y-%m-%dT%H:%M:%S+0000"); }

} // namespace velmo::engine
