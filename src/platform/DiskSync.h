#pragma once
// Putting what was written to a file on the disk itself before it counts as kept: bytes a
// write() handed to the kernel outlive a killed process, but not a power cut or a disk the
// system turns read-only after an error, until the kernel's write-back reaches them (up to
// half a minute). Every caller that reports a write as kept goes through here, so a test
// can see each sync and make one fail as a failing disk would.
#include <functional>

namespace velmo {

class DiskSync {
public:
    // fdatasync(fd): the file's data and what reading it back needs (its length). 0, or the
    // errno of the failure (EIO on a disk that lost the write, EROFS, ENOSPC, EDQUOT).
    static int data(int fd);
    // fsync of an open folder: a file made in it is found again after a power cut. 0 or errno.
    static int folder(int fd);

    // What a test puts in place of both while it lives: it is given the descriptor and
    // whether it is a folder, and answers as the system would (0 or an errno).
    using Hook = std::function<int(int fd, bool folder)>;
    class Replacement {
    public:
        explicit Replacement(Hook hook);
        ~Replacement();
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;
    };
};

}  // namespace velmo
