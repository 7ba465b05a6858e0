#pragma once
// The one-line strip at the foot of the guide's window: the search-model download when it
// needs the user or runs, otherwise the index sync that runs, otherwise nothing. The
// words and the buttons are decided here; the view only draws them.
#include <QObject>
#include <QPointer>
#include <optional>
#include <qqmlintegration.h>

#include "engine/index/SyncRules.h"
#include "engine/models/ModelDownload.h"

namespace velmo {

class IndexKeeper;

struct SyncLineContent {
    enum class Kind { none, prompt, note, bar };
    // What a button does to the download.
    enum class Action { none, start, force, later };
    Kind kind = Kind::none;
    QString text;
    QString primary;  // prompt: the ink button's label
    Action primaryAction = Action::none;
    QString secondary;  // prompt: the ghost button's label, empty for none
    Action secondaryAction = Action::none;
    bool busy = false;                // bar: a spinner
    std::optional<double> progress;   // bar: 0…1, none without counts
    bool operator==(const SyncLineContent&) const = default;
};

struct SyncLineInputs {
    // The download, when there is one.
    std::optional<ModelDownload::State> download;
    qint64 downloaded = 0;
    qint64 total = 0;
    bool onlyVoice = false;
    // The guide is on its done step: no sync bar there.
    bool done = false;
    std::optional<QString> step;
    std::optional<SyncProgress> progress;
};

class SyncLineModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* keeper READ keeperObject WRITE setKeeperObject NOTIFY inputsChanged)
    Q_PROPERTY(QObject* download READ downloadObject WRITE setDownloadObject NOTIFY inputsChanged)
    Q_PROPERTY(bool done READ done WRITE setDone NOTIFY inputsChanged)
    // "none", "prompt", "note" or "bar".
    Q_PROPERTY(QString kind READ kindName NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString primary READ primary NOTIFY changed)
    Q_PROPERTY(QString secondary READ secondary NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY changed)
    Q_PROPERTY(double progress READ progressValue NOTIFY changed)
    Q_PROPERTY(QString percent READ percent NOTIFY changed)

public:
    explicit SyncLineModel(QObject* parent = nullptr);

    // Bytes in decimal gigabytes with one decimal: 2,266,820,608 → "2.3".
    static QString gigabytes(qint64 bytes);
    // done / total, a total below 1 counting as 1.
    static double fraction(qint64 done, qint64 total);
    // The progress as a whole percentage, truncated: 0.999 → "99%".
    static QString percent(double progress);
    // The download's line, or none (only the voice pack missing, nothing to say).
    static std::optional<SyncLineContent> modelLine(const ModelDownload::State& state, qint64 done, qint64 total,
                                                    bool onlyVoice);
    static SyncLineContent line(const SyncLineInputs& inputs);

    void setKeeper(IndexKeeper* keeper);
    void setDownload(ModelDownload* download);
    QObject* keeperObject() const;
    void setKeeperObject(QObject* keeper);
    QObject* downloadObject() const;
    void setDownloadObject(QObject* download);
    bool done() const { return done_; }
    void setDone(bool done);

    const SyncLineContent& content() const { return content_; }
    QString kindName() const;
    QString text() const { return content_.text; }
    QString primary() const { return content_.primary; }
    QString secondary() const { return content_.secondary; }
    bool busy() const { return content_.busy; }
    bool hasProgress() const { return content_.progress.has_value(); }
    double progressValue() const { return content_.progress.value_or(0); }
    QString percent() const { return content_.progress ? percent(*content_.progress) : QString(); }

    Q_INVOKABLE void pressPrimary() { act(content_.primaryAction); }
    Q_INVOKABLE void pressSecondary() { act(content_.secondaryAction); }

signals:
    void inputsChanged();
    void changed();

private:
    void update();
    void act(SyncLineContent::Action action);

    QPointer<IndexKeeper> keeper_;
    QPointer<ModelDownload> download_;
    QMetaObject::Connection keeperWatch_[2];
    QMetaObject::Connection downloadWatch_[3];
    bool done_ = false;
    SyncLineContent content_;
};

}  // namespace velmo
