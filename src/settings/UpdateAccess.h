#pragma once
// What the settings need of the self-update machinery, which belongs to the shell above
// them: whether updates run at all (they do only with a feed), the state to show, the
// automatic-download setting and a check asked for by the user. The shell hands one of
// these to the settings context; without one, updates count as off.
#include <QObject>
#include <QString>

namespace velmo {

class UpdateAccess : public QObject {
    Q_OBJECT
public:
    enum class Kind { none, available, ready };

    using QObject::QObject;

    virtual bool enabled() const = 0;  // a controller exists
    virtual Kind kind() const = 0;
    virtual QString version() const = 0;  // of an available or ready update
    virtual bool autoDownload() const = 0;
    virtual void setAutoDownload(bool on) = 0;
    virtual void checkNow() = 0;

signals:
    // Any of the values above changed.
    void changed();
};

}  // namespace velmo
