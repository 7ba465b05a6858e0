#pragma once
// A small tmpfs mounted over a folder for the life of the object, so that a full disk in
// a test is a real one and touches nothing else. Mounting needs root: tests skip when
// mounted() is false.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <sys/mount.h>

namespace velmo::test {

class SmallDisk {
public:
    SmallDisk(const QString& at, int kilobytes) : path_(at) {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        mounted_ = ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

    // Fills the disk with a file named "filler", then gives back `freeBytes` of it (tmpfs
    // counts whole pages).
    void fillLeaving(qint64 freeBytes) {
        QFile filler(path_ + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        const qint64 size = QFileInfo(filler).size();
        QFile::resize(filler.fileName(), std::max<qint64>(0, size - freeBytes));
    }

    // Remounts the disk read-only (or writable again): nothing on it can then be changed
    // or deleted, not even by root.
    bool setReadOnly(bool readOnly) {
        if (!mounted_)
            return false;
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", flags, nullptr) == 0;
    }

private:
    QString path_;
    bool mounted_ = false;
};

}  // namespace velmo::test
