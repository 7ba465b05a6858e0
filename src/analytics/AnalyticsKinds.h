#pragma once
// What the usage-statistics batches carry, in the user's words: one kind per row of the
// sent-information page. Every event of the catalogue belongs to one kind (its properties
// are what the kind's words name), and every property the client puts on all events (its
// own identifiers and descriptions, the super-properties) belongs to one kind too. The
// catalogue's tests hold the two together: an event or a property added without a kind
// fails them, so the page cannot say less than the batches carry.
#include <QList>
#include <QString>
#include <QStringList>

namespace velmo {

class AnalyticsKinds {
public:
    struct Kind {
        QString title;
        QString words;      // what of this kind is sent
        QStringList events; // the event names it covers (the catalogue's, and "$identify")
        // The properties every event carries that it covers, and the batch's own fields
        // ("uuid", "timestamp", "sent_at", "api_key").
        QStringList keys;
        // Each property of its events and the words of `words` that name it. A property
        // is named bare ("practice": of every event of the kind that carries it) or with
        // its event ("sync_started.private_repo"); `says` is a part of `words`.
        struct Field {
            QStringList properties;
            QString says;
        };
        QList<Field> fields;
    };

    // The words naming an event's property, or an empty text when its kind names it not.
    static QString says(const QString& event, const QString& property);

    // In the page's order: what goes with every event first, then the events.
    static const QList<Kind>& all();
};

}  // namespace velmo
