#pragma once
// Folder permissions as a user without root meets them. Root passes every permission
// check, and the tests run as root in CI: a test of a folder its user cannot write gives
// the folder's tree to an unprivileged user (`giveTree`) and runs its checks in a scope of
// that user (`Unprivileged`) or starts a program as that user (`program`). Run without
// root, both are the test's own user already and change nothing.
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <sys/types.h>
#include <unistd.h>

namespace velmo::test {

class Unprivileged {
public:
    // "nobody": a user that owns nothing of the test's machine.
    static constexpr uid_t uid = 65534;
    static constexpr gid_t gid = 65534;

    static bool isRoot() { return ::geteuid() == 0; }

    // The scope's permission checks are the unprivileged user's: only the effective ids
    // change, the saved ones stay root, so the end of the scope takes root back.
    Unprivileged() {
        if (isRoot())
            dropped_ = ::setegid(gid) == 0 && ::seteuid(uid) == 0;
    }
    ~Unprivileged() {
        if (dropped_) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // Whether the scope's checks are not root's (dropped, or never root).
    bool holds() const { return dropped_ || !isRoot(); }

    // Gives `path` and everything under it to the unprivileged user (as root; else a no-op).
    static bool giveTree(const QString& path) {
        if (!isRoot())
            return true;
        bool ok = ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
        return ok;
    }

    // The program and arguments that run `program` with `args` as the unprivileged user
    // (through setpriv, as root), or as they are.
    static QStringList program(const QString& program, const QStringList& args) {
        if (!isRoot())
            return QStringList{program} + args;
        return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
                           QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"),
                           QStringLiteral("--")} +
               QStringList{program} + args;
    }

private:
    bool dropped_ = false;
};

}  // namespace velmo::test
