#pragma once
// How the product writes its keys, in one table: the three global chords (Ctrl+Alt+Super
// with a letter), the settings shortcut and the escape key. Key caps, menus, tooltips and
// the tray menu all take their texts from here.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class KeyText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString meeting READ meeting CONSTANT)
    Q_PROPERTY(QString ask READ ask CONSTANT)
    Q_PROPERTY(QString openMain READ openMain CONSTANT)
    Q_PROPERTY(QString settings READ settings CONSTANT)
    Q_PROPERTY(QString escape READ escape CONSTANT)
public:
    // A global chord: "Ctrl+Alt+Super+" and the letter in capitals.
    static QString chord(QChar key) { return QStringLiteral("Ctrl+Alt+Super+") + key.toUpper(); }
    static QString meeting() { return chord(u'M'); }  // starts or ends a meeting
    static QString ask() { return chord(u'A'); }      // asks directly
    static QString openMain() { return chord(u'T'); } // opens the main window
    static QString settings() { return QStringLiteral("Ctrl+,"); }
    static QString escape() { return QStringLiteral("esc"); }

    using QObject::QObject;
};

}  // namespace velmo
