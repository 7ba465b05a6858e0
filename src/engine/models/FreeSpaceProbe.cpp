/*
 * Reports how many bytes can still be written on the volume holding a path, read through
 * QStorageInfo by one shared stateless probe; an invalid, unready or negative reading becomes
 * none.
 */
#include "engine/models/FreeSpaceProbe.h"

#include <QStorageInfo>

namespace velmo {

namespace {
class StorageProbe final : public FreeSpaceProbe {
public:
    std::optional<qint64> available(const QString& path) const override {
        QStorageInfo info(path);
        if (!info.isValid() || !info.isReady())
            return std::nullopt;
        const qint64 bytes = info.bytesAvailable();
        if (bytes < 0)
            return std::nullopt;
        return bytes;
    }
};
}  // namespace

FreeSpaceProbe* FreeSpaceProbe::system() {
    static StorageProbe probe;
    return &probe;
}

}  // namespace velmo
