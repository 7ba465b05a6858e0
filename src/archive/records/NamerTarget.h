#pragma once
// What a click on a speaker's name targets: the speaker key and the transcript lines the
// naming popover was opened for (empty when opened from a speaker chip).
#include <QString>
#include <QStringList>

namespace velmo {

struct NamerTarget {
    QString key;
    QStringList lines;

    bool operator==(const NamerTarget&) const = default;
};

}  // namespace velmo
