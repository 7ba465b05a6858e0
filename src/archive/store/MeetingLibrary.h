#pragma once
// The one in-memory list of saved meetings, newest start first, written through to disk on
// every change. The only writer of the meetings' JSON files. Main thread only.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "archive/store/MeetingStore.h"
#include "archive/store/Retention.h"
#include "archive/records/SavedMeeting.h"
#include "archive/store/RecordingState.h"

namespace velmo {

class Clock;
class UserDefaults;
class VoiceVault;

class MeetingLibrary : public QObject {
    Q_OBJECT
public:
    // Loads every meeting of the store.
    MeetingLibrary(MeetingStore store, VoiceVault* vault, QObject* parent = nullptr);
    // With meetings already loaded (tests, benchmarks).
    MeetingLibrary(MeetingStore store, VoiceVault* vault, QList<SavedMeeting> meetings, QObject* parent = nullptr);

    const QList<SavedMeeting>& meetings() const { return meetings_; }
    const SavedMeeting* find(const QString& id) const;
    qint64 audioRevision(const QString& id) const { return audioRevisions_.value(id, 0); }
    const QHash<QString, qint64>& audioRevisions() const { return audioRevisions_; }
    const MeetingStore& store() const { return store_; }
    VoiceVault* vault() const { return vault_; }

    // A fresh identifier for a meeting starting at `start`: "yyyyMMdd-HHmmss" in `zone`, with
    // "-2", "-3" ... appended while a meeting, recording or voice file already uses it.
    QString newId(const QDateTime& start, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    void put(const SavedMeeting& meeting);
    void update(const QString& id, const std::function<void(SavedMeeting&)>& change);
    void remove(const QString& id);
    bool removeAll();
    void deleteAudio(const QString& id);
    void deleteRecording(const QString& id);
    void audioChanged(const QString& id);
    RecordingState recordingState(const SavedMeeting& meeting) const;

    // The stored "meetingRetention", forever when missing or unknown.
    static Retention retention();
    static Retention retention(const UserDefaults& defaults);
    void prune(Retention keeping, const QDateTime& now);
    void recoverUnfinished(double quietForSeconds, const QDateTime& now);

    // Launch housekeeping: recovery (180 s quiet time), pruning, then pruning again every
    // 86,400 s with the retention read afresh, until `token` stops.
    QCoro::Task<void> housekeeping(Clock* clock, UserDefaults* defaults, std::stop_token token = {});

signals:
    void meetingsAboutToChange();
    void meetingsChanged();
    void audioRevisionsChanged();
    // Each write of a meeting's file, failed (with errno, 0 when the record could not be
    // encoded) or done; the live meeting tells the user when its record stops being saved.
    void writeFailed(const QString& id, int error);
    void written(const QString& id);

private:
    void write(const SavedMeeting& meeting);

    MeetingStore store_;
    VoiceVault* vault_;
    QList<SavedMeeting> meetings_;
    QHash<QString, qint64> audioRevisions_;
};

}  // namespace velmo
