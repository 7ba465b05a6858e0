/*
 * Converts the unheard spans to maps, so that QML can read start and end by name.
 */
#include "meetingpage/transcript/TranscriptPlayback.h"

#include <QVariantMap>

namespace velmo {

QVariantList TranscriptPlayback::unheardList() const {
    QVariantList out;
    for (const AudioSpan& span : unheard)
        out.append(QVariantMap{{QStringLiteral("start"), span.start}, {QStringLiteral("end"), span.end}});
    return out;
}

}  // namespace velmo
