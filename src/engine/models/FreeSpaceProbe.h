#pragma once
// The room left on the volume that holds a path, for the model download's admission.
#include <QString>
#include <optional>

namespace velmo {

class FreeSpaceProbe {
public:
    virtual ~FreeSpaceProbe() = default;
    // Bytes an unprivileged user may still write on the volume of `path`; none when unknown.
    virtual std::optional<qint64> available(const QString& path) const = 0;

    // The real probe over QStorageInfo.
    static FreeSpaceProbe* system();
};

}  // namespace velmo
