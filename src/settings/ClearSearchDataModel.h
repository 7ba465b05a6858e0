#pragma once
// The clear-search-data page's model: its message with the size of the search data, the
// status line, whether the clear button waits, and the clear itself. The clear runs in a
// task that holds the keeper, not the page: leaving with "취소" while it waits does not
// stop it, and a success still reports the cleared data.
#include <QObject>
#include <QPointer>
#include <qqmlintegration.h>

#include "settings/SettingsContext.h"

namespace velmo {



class ClearSearchDataModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::SettingsContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // Empty when nothing needs saying; `statusWarns` tells the warning colour.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool statusWarns READ statusWarns NOTIFY changed)
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)

public:
    explicit ClearSearchDataModel(QObject* parent = nullptr);

    // The page's texts, from a snapshot.
    struct Facts {
        std::optional<qint64> bytes;
        bool stepRunning = false;
        bool running = false;
        bool failed = false;
    };
    static QString message(std::optional<qint64> bytes);
    // The status text and whether it is a warning; none when nothing needs saying.
    static std::optional<std::pair<QString, bool>> status(const Facts& f);

    SettingsContext* context() const { return context_; }
    void setContext(SettingsContext* context);
    Facts facts() const;
    QString message() const { return message(facts().bytes); }
    QString status() const;
    bool statusWarns() const;
    bool blocked() const;
    bool working() const { return working_; }
    bool failed() const { return failed_; }

    // "지우기".
    Q_INVOKABLE void clear();

signals:
    void contextChanged();
    void changed();
    // The clear succeeded: the page goes back to the connections pane.
    void back();

private:
    void refused();

    QPointer<SettingsContext> context_;
    QList<QMetaObject::Connection> watches_;
    bool working_ = false;
    bool failed_ = false;
};

}  // namespace velmo
