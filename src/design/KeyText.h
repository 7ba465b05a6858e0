#pragma once
// How the product writes its keys, in one table: the three global chords (Ctrl+Alt+Super
// with a letter), the settings shortcut and the escape key. Key caps, menus, tooltips and
// the tray menu all take their texts from here, as do the notes that tell a user without
// a tray how to reach and quit Velmo.
//
// A global chord works only once the desktop let Velmo have it; one that another program
// already holds is never promised: the shell reports each chord's fate here, and what
// shows a chord asks first (a chord counts as working until told otherwise).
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
    Q_PROPERTY(QString withoutTray READ withoutTray NOTIFY chordsChanged)
    Q_PROPERTY(QString withoutTrayIslandHidden READ withoutTrayIslandHidden NOTIFY chordsChanged)
    Q_PROPERTY(bool meetingWorks READ meetingWorks NOTIFY chordsChanged)
    Q_PROPERTY(bool askWorks READ askWorks NOTIFY chordsChanged)
    Q_PROPERTY(bool openMainWorks READ openMainWorks NOTIFY chordsChanged)
public:
    explicit KeyText(QObject* parent = nullptr);
    ~KeyText() override;

    // A global chord: "Ctrl+Alt+Super+" and the letter in capitals.
    static QString chord(QChar key) { return QStringLiteral("Ctrl+Alt+Super+") + key.toUpper(); }
    static QString meeting() { return chord(u'M'); }  // starts or ends a meeting
    static QString ask() { return chord(u'A'); }      // asks directly
    static QString openMain() { return chord(u'T'); } // opens the main window
    static QString settings() { return QStringLiteral("Ctrl+,"); }
    static QString escape() { return QStringLiteral("esc"); }
    static QString quit() { return QStringLiteral("Ctrl+Q"); }  // quits, in the main window

    // Whether the global chord of `key` (M, A or T) works: false once the desktop refused it.
    static bool works(QChar key);
    // The shell tells which chords the desktop gave it; every KeyText in every view hears it.
    static void setWorks(QChar key, bool works);
    // Every chord counts as working again (tests).
    static void resetWorks();
    static bool meetingWorks() { return works(u'M'); }
    static bool askWorks() { return works(u'A'); }
    static bool openMainWorks() { return works(u'T'); }
    // What stands where a chord the desktop refused would be shown.
    static QString refused(QChar key) { return chord(key) + QStringLiteral("를 켜지 못했어요"); }
    Q_INVOKABLE static QString refusedText(const QString& key) { return refused(key.isEmpty() ? QChar() : key.at(0)); }

    // Where Velmo lives and how it ends on a desktop that shows no tray item. Without the
    // chord that opens the main window, the island's chooser is the way there.
    // The quoted menu entry is held together (typographic quotes, a no-break space) so the
    // line never breaks inside it.
    static QString withoutTray() {
        const QString reach = openMainWorks() ? openMain() + QStringLiteral("로 메인 창을 열어요")
                                              : QStringLiteral("화면 위 Velmo를 눌러 메인 창을 열어요");
        return QStringLiteral("이 데스크톱에는 트레이 아이콘이 없어요. Velmo는 화면 위 가운데에 있고, ") + reach +
               QStringLiteral(". 끝낼 때는 화면 위 Velmo를 눌러 \u201CVelmo\u00A0종료\u201D를 고르거나 메인 창에서 ") +
               quit() + QStringLiteral("를 눌러요.");
    }

    // The same, while the island shows only during meetings ("islandAlways" off): it sends
    // nobody to it, and names the setting that brings it back.
    static QString withoutTrayIslandHidden() {
        const QString reach = openMainWorks() ? openMain() + QStringLiteral("를 누르거나 Velmo를 다시 실행하면 열려요")
                                              : QStringLiteral("Velmo를 다시 실행하면 열려요");
        return QStringLiteral("이 데스크톱에는 트레이 아이콘이 없고, 화면 위 Velmo는 회의 중에만 보이게 꺼 두었어요. 메인 창은 ") +
               reach + QStringLiteral(". 화면 위 Velmo는 설정 → 일반에서 다시 켜고, 끝낼 때는 메인 창에서 ") + quit() +
               QStringLiteral("를 눌러요.");
    }

signals:
    void chordsChanged();
};

}  // namespace velmo
