#pragma once
// A file whose presence says that a Linear renewal was started and its new tokens are not
// saved yet ("linear-refresh.pending" beside the lock). While it is there, whichever
// process renews next goes ahead whatever expiry the stored connection shows. Errors are
// ignored: a marker that cannot be made reads as not set.
#include <QString>
#include <functional>

namespace velmo {

struct RefreshMarker {
    std::function<void(bool)> set;
    std::function<bool()> isSet;

    // The marker file in the data folder.
    static RefreshMarker app();
    // A marker at `path`.
    static RefreshMarker at(const QString& path);
};

}  // namespace velmo
