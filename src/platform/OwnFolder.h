#pragma once
// A folder that only Velmo makes and uses (the keeps of meetings that could not be
// written): never a link, never another account's. A link there would have Velmo read,
// write and remove files wherever it points (another folder of meetings, anything of the
// user's), so such a folder is refused rather than followed. Checking a path and then
// using it by its name would not do: another program could swap the folder for a link
// between the check and the use. So each of Velmo's own folders is opened from its
// parent's descriptor without following a link, checked on the descriptor, and every file
// in it is read, written, renamed and removed relative to that descriptor: a link swapped
// in later is never followed, and what was checked is what is used.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

class OwnFolder {
public:
    // Whether folders still missing are made (0700) or the folder counts as absent.
    enum class Missing { make, leave };

    // Opens `path`, whose last `own` folders (the folder itself and those right above it)
    // are Velmo's own; the folders above those are the user's (their links followed). Nothing
    // comes back when one of Velmo's own is a link, no folder or another account's (or the
    // system refused it), with the reason in `problem`, or when a folder is missing and
    // `missing` leaves it so (`problem` then empty). In a place every account shares
    // (`closed`), each of Velmo's own must be closed to others as well (no access for the
    // group or anyone else), as Velmo makes them.
    enum class Closed { no, toOthers };
    static std::optional<OwnFolder> open(const QString& path, int own, Missing missing, QString* problem,
                                         Closed closed = Closed::no);

    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    ~OwnFolder();

    int descriptor() const { return fd_; }
    // The folder's path, for what is shown and logged: never used to reach it.
    const QString& path() const { return path_; }

    // The names of its entries ("." and ".." left out).
    QStringList names() const;
    // Whether anything is under `name` (a link counts, never followed).
    bool has(const QString& name) const;
    // When what is under `name` last changed (a link's own time); invalid when nothing is.
    QDateTime modified(const QString& name) const;
    // Removes the entry `name` (a link itself, never what it points at); true when it is
    // gone, including when it was not there.
    bool remove(const QString& name) const;

private:
    OwnFolder(int fd, QString path);

    int fd_ = -1;
    QString path_;
};

}  // namespace velmo
