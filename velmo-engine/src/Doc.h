#pragma once

#include <string>

namespace velmo::engine {

// One indexed item before it is cut into passages: a file, a page, an issue, a day of a
// channel.
struct Doc {
    enum class Form { Code, Markdown, Prose };

    std::string source;    // index source: "repo", "github", "notion", "linear", "gdrive", "slack", "sample"
    std::string kind;      // card kind: "code", "github", "notion", "linear", "gdrive", "slack"
    std::string path;      // as cards name it
    std::string title;     // shown on cards (file name, page or issue title)
    std::string url;       // web address of the item, when it has one
    std::string byline;    // short origin line
    std::string localPath; // absolute path on this computer, when it has one
    std::string githubUrl; // GitHub blob address without a line anchor
    std::string group;     // team, drive or channel the item belongs to
    std::string text;
    Form form = Form::Prose;
    // A file's size and modification time as listed before it was read; size -1 when the
    // document is no file. A later refresh does not read a file whose both still match.
    long long fileSize = -1;
    long long fileTime = 0;
    // Not read: the index holds this file at this size and time, text and all.
    bool unread = false;
};

} // namespace velmo::engine
