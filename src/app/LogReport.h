#pragma once
// The problem report: a ZIP archive of the application's and the engine's logs with the
// lines that carry meeting content (heard speech, questions, answers, debug queries)
// left out, written to the "reports" folder beside the logs.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

class LogReport {
public:
    // The logs taken into a report, in this order.
    static const QStringList files;  // "app.log", "engine.log" and each older engine log kept

    // Writes "reports/Velmo-logs-<yyyyMMdd-HHmm>.zip" in the log folder, the stamp in the
    // user's time zone, replacing a report of the same minute, and returns its path. The
    // archive holds one folder named like it (without ".zip") with the filtered copies of
    // the logs that exist. Throws PlatformError when a folder cannot be made or the
    // archive cannot be written (code 512).
    static QString make(const QDateTime& now);
    // The same for another log folder (tests).
    static QString make(const QDateTime& now, const QString& logFolder);
    // The report of the settings: the archive's path, or none (logged) when it could not
    // be made.
    static std::optional<QString> attempt(const QDateTime& now);

    // "Velmo-logs-" followed by the stamp.
    static QString reportName(const QDateTime& now);
    // The text without the lines that carry meeting content.
    static QString filtered(const QString& text);
};

}  // namespace velmo
