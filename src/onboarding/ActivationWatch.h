#pragma once
// For a guide page: the application coming back to the foreground (the user may have
// changed a permission or signed in elsewhere), as a signal a QML page can handle while
// it is shown.
#include <QObject>
#include <qqmlintegration.h>

namespace velmo {

class ActivationWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ActivationWatch(QObject* parent = nullptr);

signals:
    void becameActive();
};

}  // namespace velmo
