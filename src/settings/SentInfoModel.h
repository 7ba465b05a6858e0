#pragma once
// What the sent-information page says about this build: where the AI's share of a meeting
// goes (through Velmo's relay, or straight to the AI service of the user's own key, named by
// its address) and whether usage statistics are sent at all (only with an analytics service
// in the bundle information).
#include <QObject>
#include <QString>
#include <QUrl>
#include <qqmlintegration.h>

namespace velmo {

class SentInfoModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The AI section's description.
    Q_PROPERTY(QString aiDesc READ aiDesc NOTIFY changed)
    // Whether the usage-statistics section shows.
    Q_PROPERTY(bool statistics READ statistics NOTIFY changed)
public:
    explicit SentInfoModel(QObject* parent = nullptr);

    QString aiDesc() const;
    bool statistics() const;

    // The AI section's words: through the relay, or straight to `service`, or nothing sent
    // when `service` cannot carry the key.
    static QString aiDescFor(bool viaRelay, const QUrl& service);
    // Whether the AI goes through the relay: one is named and the engine has no key of the
    // user's to use instead (the engine takes a stored key of the user's first; a key not
    // read yet counts as none).
    static bool viaRelay(bool relayNamed, bool ownKeyStored);

signals:
    void changed();
};

}  // namespace velmo
