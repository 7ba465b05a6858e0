#pragma once
// What may leave the process as analytics: the catalogue's events (and the client's
// identify call) with the catalogue's property keys, the two super-properties and a fixed
// list of the client's own descriptive properties. Everything else is dropped here.
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "analytics/AnalyticsEvent.h"

namespace velmo {

class AnalyticsFilter {
public:
    // The properties to send in place of `properties`, or nothing to drop the event.
    static std::optional<QJsonObject> filter(const QString& event, const QJsonObject& properties);

    // One sample of every catalogue case (two of setting changed and data cleared); the
    // allow-list is derived from their names and keys.
    static const QList<AnalyticsEvent>& allSamples();
    static const QSet<QString>& eventNames();  // the catalogue's names and "$identify"
    static const QSet<QString>& eventKeys();   // every property key of the catalogue
    static const QSet<QString>& sdkKeys();     // the client's own properties that may go out
    static const QSet<QString>& commonKeys();  // the super-properties "build" and "account"
};

}  // namespace velmo
