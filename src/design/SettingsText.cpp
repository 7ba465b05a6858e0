#include "design/SettingsText.h"

#include <QLocale>
#include <cmath>

namespace velmo::SettingsText {

static const QLocale& korean() {
    static const QLocale locale(QLocale::Korean, QLocale::SouthKorea);
    return locale;
}

static QString format(const QString& pattern, const QDateTime& date, const QTimeZone& zone) {
    return korean().toString(date.toTimeZone(zone), pattern);
}

QString duration(double seconds) {
    const qint64 s = static_cast<qint64>(std::trunc(seconds));
    const qint64 m = std::max<qint64>(0, s / 60);
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (s > 3599)
        return r == 0 ? QStringLiteral("%1시간").arg(h) : QStringLiteral("%1시간 %2분").arg(h).arg(r);
    return QStringLiteral("%1분").arg(r);
}

QString size(qint64 bytes) {
    const double mb = static_cast<double>(bytes) / 1048576.0;
    if (mb >= 1024)
        return QString::asprintf("%.1fGB", mb / 1024);
    qint64 n = static_cast<qint64>(std::round(mb));
    if (n < 1)
        n = 1;
    return QStringLiteral("%1MB").arg(n);
}

QString step(const std::optional<QString>& key) {
    if (!key)
        return QStringLiteral("준비 중");
    if (*key == QLatin1String("repo"))
        return QStringLiteral("GitHub 코드와 문서 받는 중");
    if (*key == QLatin1String("sources"))
        return QStringLiteral("GitHub PR과 이슈 받는 중");
    if (*key == QLatin1String("notion"))
        return QStringLiteral("노션 페이지 받는 중");
    if (*key == QLatin1String("linear"))
        return QStringLiteral("Linear 이슈 받는 중");
    if (*key == QLatin1String("gdrive"))
        return QStringLiteral("Google Drive 문서 받는 중");
    if (*key == QLatin1String("embed") || *key == QLatin1String("swap"))
        return QStringLiteral("검색 준비 중");
    return QStringLiteral("준비 중");
}

std::optional<QString> syncWarning(const QStringList& warnings) {
    struct SourceRow {
        const char* key;
        const char* name;
        const char* particle;
    };
    static const SourceRow rows[] = {
        {"repo", "코드", "는"},     {"github", "GitHub", "는"}, {"slack", "슬랙", "은"},
        {"notion", "노션", "은"},   {"linear", "Linear", "는"}, {"gdrive", "Google Drive", "는"},
    };
    QStringList lines;
    const bool lost = warnings.contains(QStringLiteral("github-lost"));
    if (lost)
        lines << QStringLiteral("GitHub 저장소를 볼 수 없어 PR·이슈 없이 찾아요");
    QStringList names;
    QString particle;
    for (const auto& row : rows) {
        const QString key = QString::fromUtf8(row.key);
        if (!warnings.contains(key) || (lost && key == QLatin1String("github")))
            continue;
        names << QString::fromUtf8(row.name);
        particle = QString::fromUtf8(row.particle);
    }
    if (!names.isEmpty())
        lines << names.join(QStringLiteral("·")) + particle + QStringLiteral(" 지난 데이터로 찾아요");
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QStringLiteral(" · "));
}

QString when(const QDateTime& date, const QDateTime& now, const QTimeZone& zone) {
    const QString time = format(QStringLiteral("AP h:mm"), date, zone);
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    QString dayText;
    if (day == today)
        dayText = QStringLiteral("오늘");
    else if (day == today.addDays(-1))
        dayText = QStringLiteral("어제");
    else
        dayText = format(QStringLiteral("M월 d일"), date, zone);
    return dayText + QLatin1Char(' ') + time;
}

QString githubProblem(const std::optional<QString>& kind) {
    if (kind == QStringLiteral("key"))
        return QStringLiteral("GitHub 연결을 다시 해 주세요.");
    if (kind == QStringLiteral("network"))
        return QStringLiteral("인터넷 연결을 확인해 주세요.");
    if (kind == QStringLiteral("busy"))
        return QStringLiteral("GitHub가 잠시 바빠요. 조금 뒤에 다시 해 주세요.");
    return QStringLiteral("동기화하지 못했어요. 잠시 뒤에 다시 해 주세요.");
}

QString grouped(qint64 n) { return korean().toString(n); }

QString filterQuery(const QString& query) {
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype from = 0;
    qsizetype to = query.size();
    while (from < to && blank(query.at(from)))
        ++from;
    while (to > from && blank(query.at(to - 1)))
        --to;
    return query.mid(from, to - from);
}

std::optional<QString> holdings(std::optional<qint64> files, std::optional<qint64> items) {
    QStringList parts;
    if (files)
        parts << QStringLiteral("파일 %1개").arg(grouped(*files));
    if (items)
        parts << QStringLiteral("PR과 이슈 %1개").arg(grouped(*items));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> pushed(const std::optional<QString>& date, const QTimeZone& zone) {
    if (!date)
        return std::nullopt;
    // Only the form without fractional seconds is read.
    QDateTime d = QDateTime::fromString(*date, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss't'"));
    if (!d.isValid()) {
        QString text = *date;
        if (!text.endsWith(QLatin1Char('Z')) && !text.contains(QLatin1Char('+')))
            return std::nullopt;
        if (text.contains(QLatin1Char('.')))
            return std::nullopt;
        d = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!d.isValid())
        return std::nullopt;
    return format(QStringLiteral("M월 d일"), d, zone);
}

}  // namespace velmo::SettingsText
