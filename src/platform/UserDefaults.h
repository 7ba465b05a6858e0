#pragma once
// Stored settings: a typed JSON store over one file. Each key keeps its JSON type, so a
// getter tells a missing key from one of the wrong type. Every change is announced with the
// key's name and read back at once: the store's memory is the truth, and the whole file is
// written after it, atomically, by a file writer on a thread of its own (a slow disk holds
// that thread, never the caller); changes made while a write waits for the disk are written
// once more, together, with their newest values. Other programs may edit the file (a key
// set by hand, a second process): the store reloads it when it changes on disk, takes every
// key the edit changed, announces it, and reads the file again before its own next write so
// an outside edit is never overwritten; keys of its own still on their way keep their
// values and are written again. The file carries its revision beside the settings (not a
// setting: no getter sees it), one more at every write, by which a launch weighs a copy a
// quit cut off against it (CutCopies); a file without one counts as revision 0.
#include <QByteArray>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <optional>

namespace velmo {

class FileWriter;

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // Writes through `writer`, FileWriter::shared() when none is given. An empty path is a
    // store on no file: nothing is read, watched or written.
    explicit UserDefaults(QString filePath, QObject* parent = nullptr, FileWriter* writer = nullptr);

    // The process's store at Paths::defaultsFile().
    static UserDefaults& standard();
    // Called before the first use of standard(): the process's store is on no file, holding
    // only what is set in it, each key's default otherwise. For a launch that found the
    // disk of the settings' folder not answering, and shows no more than why.
    static void standardOnNoFile();

    bool contains(const QString& key) const { return values_.contains(key); }
    QJsonValue value(const QString& key) const { return values_.value(key); }  // Undefined when missing
    QJsonObject all() const { return values_; }

    // nullopt when missing or of another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;  // a number with no fraction
    std::optional<QString> stringValue(const QString& key) const;
    // "Counts as on when missing or not a Boolean" and its opposite.
    bool boolOr(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }

    void set(const QString& key, const QJsonValue& value);
    void remove(const QString& key);

    QString filePath() const { return path_; }

    // Reads the file again if it differs from what this store last read or wrote, and
    // announces the keys whose values changed. Runs on its own when the file changes.
    void reload();
    // The same with the file's bytes as read elsewhere (the launch's settling, which put a
    // newer copy in the file's place), so that this thread reads no file.
    void reloadFrom(const QByteArray& bytes);

signals:
    void changed(const QString& key);

private:
    void load();
    void take(const QByteArray& bytes);
    void save();
    void watch();
    void written(const QByteArray& bytes, bool ok);

    QString path_;
    FileWriter* writer_;
    QJsonObject values_;
    // The newest revision of the file known; each write carries one more.
    qint64 revision_ = 0;
    QByteArray onDisk_;  // the file's bytes as this store last read them or saw them written
    QList<QByteArray> sent_;  // bytes handed to the writer, oldest first, not yet answered for
    QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace velmo
