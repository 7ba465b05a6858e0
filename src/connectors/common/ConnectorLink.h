#pragma once
// What every connector link shows the views: whether a connection is kept, and when that
// changes. The kept connection itself is typed; see ConnectionLink.
#include <QObject>

namespace velmo {

class ConnectorLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY savedChanged)
public:
    using QObject::QObject;
    virtual bool isConnected() const = 0;

signals:
    void savedChanged();
};

}  // namespace velmo
