#pragma once
// Short Korean texts of numbers, dates and sync states, shared by the settings, the
// status menu, the index keeper and the connector cards, so the same state reads the
// same everywhere. Pure functions.
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace velmo::SettingsText {

// Whole minutes ("59분"), or hours and minutes ("1시간 2분", "2시간").
QString duration(double seconds);
// "1MB" at least; "1.5GB" from 1024 MB on.
QString size(qint64 bytes);
// The label of a sync step key ("repo", "sources", ...); "준비 중" for anything else.
QString step(const std::optional<QString>& key);
// The line for the warnings of a finished refresh, or none.
std::optional<QString> syncWarning(const QStringList& warnings);
// "오늘 오후 3:05", "어제 오전 9:00" or "3월 5일 오후 3:05", in `zone`.
QString when(const QDateTime& date, const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());
// Why the index actions wait while no source is connected: the sources this build can
// connect, so Notion only where it can be connected.
QString noSource(bool notionOffered);
// The text of a failed GitHub sync or repository load; `host` and `detail` name who failed
// when GitHub (or a page in its place) answered what is not its answer.
QString githubProblem(const std::optional<QString>& kind, const QString& host = {}, const QString& detail = {});
// "파일 1,234개 · PR과 이슈 56개", or none.
std::optional<QString> holdings(std::optional<qint64> files, std::optional<qint64> items);
// A last-push date without fractional seconds as "3월 5일"; none when unreadable.
std::optional<QString> pushed(const std::optional<QString>& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// A count with Korean digit grouping ("1,234").
QString grouped(qint64 n);

// An internet date-time ("2026-01-05T15:07:00Z", "…:00.123+09:00"); none without a zone
// or when unreadable.
std::optional<QDateTime> internetDate(const std::optional<QString>& text);

// What the connection lines read of the engine's Linear and Google Drive reports.
struct LinearFacts {
    std::optional<QString> workspace;
    std::optional<qint64> issues;
    std::optional<QString> errorKind;
    std::optional<QString> lostSince;
};
struct GDriveFacts {
    std::optional<QString> account;
    std::optional<qint64> files;
    std::optional<bool> initialDone;
    std::optional<QString> errorKind;
    std::optional<QString> lostSince;
};
// The one-line state of a Linear or Google Drive connection. A lost one names the day
// (in Korea) from which its data is no longer searched: seven days after `lostSince`.
QString linearLine(const std::optional<LinearFacts>& info, bool lost, const QDateTime& now);
QString gdriveLine(const std::optional<GDriveFacts>& info, bool lost, const QDateTime& now);

// The repository search text with spaces of any kind and tabs cut from both ends (line
// breaks stay).
QString filterQuery(const QString& query);
// The repositories (anything with a `fullName`) whose name contains the trimmed query,
// letter case ignored, in the order given; an empty trimmed query keeps them all.
template <typename Repo>
QList<Repo> filter(const QList<Repo>& repos, const QString& query) {
    const QString trimmed = filterQuery(query);
    if (trimmed.isEmpty())
        return repos;
    QList<Repo> out;
    for (const Repo& repo : repos)
        if (repo.fullName.contains(trimmed, Qt::CaseInsensitive))
            out.append(repo);
    return out;
}

}  // namespace velmo::SettingsText
