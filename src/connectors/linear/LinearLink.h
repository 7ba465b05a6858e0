#pragma once
// The Linear connector link: the connection in use, handed to the index keeper, and its
// token renewals.
#include <QObject>

#include "connectors/common/ConnectionLink.h"
#include "connectors/linear/LinearConnection.h"

namespace velmo {

class LinearLink : public ConnectionLink<LinearConnection> {
    Q_OBJECT
public:
    // With `load` the kept connection is read while being created.
    explicit LinearLink(bool load, QObject* parent = nullptr);
};

}  // namespace velmo
