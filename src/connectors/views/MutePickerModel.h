#pragma once
// The model of a sheet that lists what a source holds (Linear teams, shared drives) with
// an on/off mark each, and saves the ids switched off as the link's muted list, so that
// anything new is searched without the user doing anything.
//
// `load()` starts the one load task of the sheet: a failure leaves the list empty and says
// so (`failed`), for a list that could not be had is not a list with nothing in it; a
// result that arrives after the model is gone is dropped. Everything starts on except
// the ids in the saved muted list. `save()` hands the ids that are off, in list order, to
// the link in a task of its own that outlives the sheet.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <qcoro/qcorotask.h>

#include "platform/Cancellation.h"

namespace velmo {

class IndexKeeper;

class MutePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made as LinearTeamsSheetModel or GDriveDrivesSheetModel")
    Q_PROPERTY(QObject* keeper READ keeperObject WRITE setKeeper NOTIFY keeperChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // One map per item: id, name, count (the count's text), on.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // The sheet's own words for a list that could not be had, and what the sheet shows then.
    Q_PROPERTY(QString failedFallback READ failedFallback WRITE setFailedFallback NOTIFY changed)
    Q_PROPERTY(QString failedText READ failedText NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool warning READ warning NOTIFY changed)

public:
    struct Item {
        QString id;
        QString name;
        qint64 count = 0;
        bool operator==(const Item&) const = default;
    };

    explicit MutePickerModel(QObject* parent = nullptr);
    ~MutePickerModel() override;

    IndexKeeper* keeper() const;
    QObject* keeperObject() const;
    void setKeeper(QObject* keeper);

    bool loading() const { return loading_; }
    const QList<Item>& items() const { return items_; }
    bool isOn(const QString& id) const { return on_.contains(id); }
    QVariantList rows() const;
    // Loaded, and the source holds nothing.
    bool empty() const { return !loading_ && !failed_ && items_.isEmpty(); }
    // The list could not be had (no engine, or the service did not answer).
    bool failed() const { return failed_; }
    const QString& failedFallback() const { return failedFallback_; }
    void setFailedFallback(const QString& text);
    // A service that answered with what is not its answer (a sign-in page of the network in
    // its place), or with a status of its own, is named with its host; any other failure
    // takes the sheet's own words.
    QString failedText() const { return failedReason_.isEmpty() ? failedFallback_ : failedReason_; }
    virtual bool canSave() const { return !loading_ && !items_.isEmpty(); }
    virtual bool warning() const { return false; }
    // The ids switched off, in list order.
    QStringList off() const;

    // The ids that start on: every listed id not in `muted`.
    static QSet<QString> initiallyOn(const QList<Item>& items, const QStringList& muted);

    Q_INVOKABLE void load();
    // Back to the state before loading; a load still running is dropped.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void toggle(const QString& id);
    // Hands the ids that are off to the link; the sheet closes without waiting.
    Q_INVOKABLE void save();

signals:
    void keeperChanged();
    void changed();

protected:
    // The source's list, as the keeper gives it.
    virtual QCoro::Task<QList<Item>> fetch() = 0;
    // The muted ids of the saved connection; empty when none is saved.
    virtual QStringList muted() const = 0;
    // The link's setMuted for `off`, to be run later; it holds the link weakly.
    virtual std::function<QCoro::Task<void>()> saver(QStringList off) const = 0;
    // "이슈 1,234개", "문서 1,234개".
    virtual QString countText(qint64 count) const = 0;
    // The service the list comes from, as the user knows it: "Linear", "Google Drive".
    virtual QString service() const = 0;

    template <typename Link>
    static QStringList mutedOf(Link* link) {
        return link && link->saved() ? link->saved()->muted : QStringList();
    }
    template <typename Link>
    static std::function<QCoro::Task<void>()> muting(Link* link, QStringList off) {
        return [weak = QPointer<Link>(link), off]() -> QCoro::Task<void> {
            if (weak)
                co_await weak->setMuted(off);
        };
    }

private:
    static QCoro::Task<void> loadTask(QPointer<MutePickerModel> self, std::stop_token token);
    void loaded(QList<Item> items, bool failed, QString reason);

    QPointer<IndexKeeper> keeper_;
    QList<Item> items_;
    QSet<QString> on_;
    bool loading_ = true;
    bool failed_ = false;
    QString failedReason_;
    QString failedFallback_;
    TaskSlot loader_;
};

}  // namespace velmo
