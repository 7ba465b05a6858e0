#pragma once
// The part every source status shares (Linear, Notion, Google Drive): it follows the
// index keeper and one of its links, re-derives its display whenever the link's phase,
// saved connection or lost flag or the keeper's figures change, and carries the actions
// of the views' buttons to the link. Subclasses derive the texts from a snapshot with
// pure functions.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <qcoro/qcorotask.h>

#include "connectors/views/LinkDisplayState.h"

namespace velmo {

class ConnectorLink;
class IndexKeeper;

class LinkStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made as LinearStatus, NotionStatus or GDriveStatus")
    // The app's IndexKeeper.
    Q_PROPERTY(QObject* keeper READ keeperObject WRITE setKeeper NOTIFY keeperChanged)
    Q_PROPERTY(QString state READ stateName NOTIFY changed)
    // The failure's message while failed.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The running step's line while syncing.
    Q_PROPERTY(QString step READ step NOTIFY changed)
    // The settings card's menu (connected or syncing).
    Q_PROPERTY(bool cardMenu READ cardMenu NOTIFY changed)
    Q_PROPERTY(QString tileName READ tileName NOTIFY changed)
    Q_PROPERTY(QString tileDetail READ tileDetail NOTIFY changed)
    Q_PROPERTY(bool tileGrowing READ tileGrowing NOTIFY changed)
    Q_PROPERTY(bool tilePick READ tilePick NOTIFY changed)
    Q_PROPERTY(bool tileMenu READ tileMenu NOTIFY changed)
    Q_PROPERTY(QString syncNote READ syncNote NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString cardLine READ cardLine NOTIFY changed)
    Q_PROPERTY(QString cardNote READ cardNote NOTIFY changed)
    Q_PROPERTY(bool cardPickButton READ cardPickButton NOTIFY changed)
    Q_PROPERTY(bool cardPickItem READ cardPickItem NOTIFY changed)

public:
    explicit LinkStatus(QObject* parent = nullptr);
    ~LinkStatus() override;

    IndexKeeper* keeper() const;
    QObject* keeperObject() const;
    void setKeeper(QObject* keeper);

    const LinkShown& shown() const { return shown_; }
    const LinkDisplayState& displayState() const { return shown_.state; }
    QString stateName() const { return shown_.state.kindName(); }
    QString message() const { return shown_.state.is(LinkDisplayState::Kind::failed) ? shown_.state.text : QString(); }
    QString step() const { return shown_.state.is(LinkDisplayState::Kind::syncing) ? shown_.state.text : QString(); }
    bool cardMenu() const { return shown_.state.inUse(); }
    QString tileName() const { return shown_.tileName; }
    QString tileDetail() const { return shown_.tileDetail; }
    bool tileGrowing() const { return shown_.tileGrowing; }
    bool tilePick() const { return shown_.tilePick; }
    bool tileMenu() const { return shown_.tileMenu; }
    QString syncNote() const { return shown_.syncNote; }
    QString problem() const { return shown_.problem; }
    QString cardLine() const { return shown_.cardLine; }
    QString cardNote() const { return shown_.cardNote; }
    bool cardPickButton() const { return shown_.cardPickButton; }
    bool cardPickItem() const { return shown_.cardPickItem; }

    // "연결", "다시 연결": a new browser authorisation.
    Q_INVOKABLE void connectLink();
    // "취소" of a wait: the running attempt is abandoned and the phase returns to idle.
    Q_INVOKABLE void cancelWaiting();
    // The confirmed "연결 해제": runs on in a task of its own.
    Q_INVOKABLE void disconnectLink();

signals:
    void keeperChanged();
    void changed();

protected:
    virtual ConnectorLink* link() const = 0;
    virtual void startConnect() = 0;
    // The link's disconnect, to be run later; it holds the link weakly.
    virtual std::function<QCoro::Task<void>()> disconnector() const = 0;
    template <typename Link>
    static std::function<QCoro::Task<void>()> disconnecting(Link* link) {
        return [weak = QPointer<Link>(link)]() -> QCoro::Task<void> {
            if (weak)
                co_await weak->disconnect();
        };
    }
    // Derives the display afresh; returns true when anything shown changed.
    virtual bool reread() = 0;
    // Takes a freshly derived display (with its `shown`); true when anything changed.
    template <typename Display>
    bool adopt(Display& held, Display next) {
        const bool shownChanged = !(shown_ == next.shown);
        shown_ = next.shown;
        if (!shownChanged && held == next)
            return false;
        held = std::move(next);
        return true;
    }
    // The current time, on the links' clock.
    QDateTime now() const;

private:
    void refresh();

    QPointer<IndexKeeper> keeper_;
    LinkShown shown_;
    QList<QMetaObject::Connection> watches_;
};

}  // namespace velmo
