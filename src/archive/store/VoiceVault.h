#pragma once
// Remembers people by voice across meetings: "people.json" with the remembered people and,
// per meeting, "meetings/<id>.json" with its speakers' prints and which of them were
// absorbed into which person. Everything lives under one root folder. Never throws; every
// failure is one log line.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "archive/records/MeetingPrint.h"
#include "archive/records/Person.h"
#include "archive/records/SavedMeeting.h"

namespace velmo {

class VoiceVault : public QObject {
    Q_OBJECT
public:
    // The prints and absorbed keys of one meeting.
    struct MeetingFile {
        QList<MeetingPrint> prints;
        QMap<QString, QSet<QString>> absorbed;  // person id -> print keys
    };

    // `enabled` defaults to the "rememberPeople" setting, asked at every use.
    explicit VoiceVault(QString root, std::function<bool()> enabled = {}, QObject* parent = nullptr);

    static QString standardRoot();  // Paths::peopleDir()
    static bool enabledSetting();   // "rememberPeople" when a Boolean, else true

    const QList<Person>& people() const { return people_; }
    const QString& root() const { return root_; }
    qint64 created() const { return created_; }
    QString meetingFilePath(const QString& meetingId) const;

    std::optional<QString> remember(const QString& key, const QString& name, const std::optional<QString>& person,
                                    const SavedMeeting& meeting);
    void keep(const QList<MeetingPrint>& prints, const QString& meetingId);
    bool hasPrints(const QString& meetingId) const;
    bool hasStoredData() const;

    void rename(const QString& personId, const QString& name);
    void forgetPerson(const QString& personId);
    void forgetMeeting(const QString& meetingId);
    void forgetMeetings();
    bool removeAll();

    // Seconds-weighted sum of the vectors scaled to unit length; nullopt when nothing counts.
    static std::optional<QList<float>> merge(const QList<std::pair<QList<float>, float>>& weighted);

    std::optional<MeetingFile> meetingFile(const QString& meetingId) const;

signals:
    void peopleChanged();

private:
    void setPeople(QList<Person> people);
    void writePeople();
    void writeDocument(const QString& path, const QJsonObject& doc);
    void keepAside(const QString& path);
    void removePath(const QString& path);
    bool isEnabled() const;

    QString root_;
    std::function<bool()> enabled_;
    QList<Person> people_;
    qint64 created_ = 0;
};

}  // namespace velmo
