#pragma once
// The Google Drive connector link: the connection in use, handed to the index keeper, and its
// token renewals.
#include <QObject>

#include "connectors/common/ConnectionLink.h"
#include "connectors/gdrive/GDriveConnection.h"

namespace velmo {

class GDriveLink : public ConnectionLink<GDriveConnection> {
    Q_OBJECT
public:
    // With `load` the kept connection is read while being created.
    explicit GDriveLink(bool load, QObject* parent = nullptr);
};

}  // namespace velmo
