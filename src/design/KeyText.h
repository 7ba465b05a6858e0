#pragma once
// How the product writes its keys, in one table: the three global chords (Ctrl+Alt+Super
// with a letter), the settings shortcut and the escape key. Key caps, menus, tooltips and
// the tray menu all take their texts from here, as do the notes that tell a user without
// a tray how to reach and quit Velmo.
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
    Q_PROPERTY(QString quit READ quit CONSTANT)
    Q_PROPERTY(QString withoutTray READ withoutTray CONSTANT)
public:
    // A global chord: "Ctrl+Alt+Super+" and the letter in capitals.
    static QString chord(QChar key) { return QStringLiteral("Ctrl+Alt+Super+") + key.toUpper(); }
    static QString meeting() { return chord(u'M'); }  // starts or ends a meeting
    static QString ask() { return chord(u'A'); }      // asks directly
    static QString openMain() { return chord(u'T'); } // opens the main window
    static QString settings() { return QStringLiteral("Ctrl+,"); }
    static QString escape() { return QStringLiteral("esc"); }
    static QString quit() { return QStringLiteral("Ctrl+Q"); }  // quits, in the main window
    // Where Velmo lives and how it ends on a desktop that shows no tray item.
    // The quoted menu entry is held together (typographic quotes, a no-break space) so the
    // line never breaks inside it.
    static QString withoutTray() {
        return QStringLiteral("이 데스크톱에는 트레이 아이콘이 없어요. Velmo는 화면 위 가운데에 있고, ") + openMain() +
               QStringLiteral("로 메인 창을 열어요. 끝낼 때는 화면 위 Velmo를 눌러 \u201CVelmo\u00A0종료\u201D를 고르거나 메인 창에서 ") +
               quit() + QStringLiteral("를 눌러요.");
    }

    using QObject::QObject;
};

}  // namespace velmo
