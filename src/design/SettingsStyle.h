#pragma once
// The one selection colour of the settings: behind the selected item of the settings
// sidebar and the selected row of a picker.
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "design/Theme.h"

namespace velmo {

class SettingsStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor selected READ selected CONSTANT)
public:
    static QColor selected() {
        QColor c = Theme::ink();
        c.setAlphaF(0.065f);
        return c;
    }
    using QObject::QObject;
};

}  // namespace velmo
