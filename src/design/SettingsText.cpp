/*
 * Turns counts, dates and sync reports into short Korean lines. Where the current time matters the
 * caller passes it in, so results depend on the arguments rather than on a clock read here. Dates
 * and grouped counts go through one fixed Korean locale, and lines with several parts are
 * collected in a list and joined, an empty list giving none or a plain default. The connection
 * lines read the loss time with internetDate() and check states in order, the first match deciding
 * the text.
 */
#include "design/SettingsText.h"

#include "platform/HttpFailure.h"
#include "platform/MeetingLength.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace velmo::SettingsText {

// Fixed to Korean, so the day-half names and digit grouping don't follow the system's locale.
static const QLocale& korean() {
    static const QLocale locale(QLocale::Korean, QLocale::SouthKorea);
    return locale;
}

static QString format(const QString& pattern, const QDateTime& date, const QTimeZone& zone) {
    return korean().toString(date.toTimeZone(zone), pattern);
}

QString duration(double seconds) { return MeetingLength::text(seconds); }

QString size(qint64 bytes) {
    // The unit is chosen before rounding. 1,572,864 bytes are 1.5 MB and read "2MB"; 1,610,612,736
    // bytes are 1536 MB and read "1.5GB"; 0 bytes are raised to "1MB".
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
    // A lost GitHub has its own line, so the row for older GitHub data is left out below even when
    // both warnings came.
    const bool lost = warnings.contains(QStringLiteral("github-lost"));
    if (lost)
        lines << QStringLiteral("GitHub 저장소를 볼 수 없어 PR·이슈 없이 찾아요");
    QStringList names;
    QString particle;
    // Names follow the table's order, not that of the warnings, and the particle kept is the last
    // name's, as it has to fit the word before it: "slack" and "github" give "GitHub·슬랙은 지난 데이터로
    // 찾아요".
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
    // Both instants become days in `zone` before they are compared, so midnight falls where the
    // reader sees it; days other than today and yesterday, later ones included, are written as
    // month and day.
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

QString noSource(bool notionOffered) {
    return notionOffered ? QStringLiteral("GitHub나 노션을 연결하면 할 수 있어요.")
                         : QStringLiteral("GitHub를 연결하면 할 수 있어요.");
}

QString githubProblem(const std::optional<QString>& kind, const QString& host, const QString& detail) {
    // GitHub's own status, a page in place of its answer (a sign-in page of the network), or
    // a proxy or a certificate that stopped the request: named with who failed, not as a
    // failure to try again later.
    if (const QString answer = HttpFailure::partyText(kind.value_or(QString()), QStringLiteral("GitHub"), host, detail);
        !answer.isEmpty())
        return answer;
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
    // Line breaks are in neither group (a newline is a control character); QString::trimmed()
    // would cut them as well.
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
    // A reported zero is shown ("파일 0개"); only an absent count is left out.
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
    // The day is the one in `zone`: 2026-03-05T15:00:00Z read in Asia/Seoul is midnight at the
    // start of the 6th, so the text is "3월 6일".
    return format(QStringLiteral("M월 d일"), d, zone);
}

std::optional<QDateTime> internetDate(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
    const auto m = pattern.match(*text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padded and cut to three digits: ".5" becomes "500" and ".123456" becomes "123", so extra
    // digits are dropped, not rounded.
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern checks only the layout of the digits; a day such as 2026-02-30 or an hour of 24
    // is turned away here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    // Without a Z the sign and offset groups are filled. "+09:30" gives 9 × 3600 + 30 × 60 = 34200
    // seconds, and the result is then moved to UTC.
    if (m.captured(8).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (m.captured(9) == QLatin1String("-") ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    return QDateTime(day, time, Qt::OffsetFromUTC, offset).toUTC();
}

namespace {

constexpr qint64 keptAfterLostSeconds = 604'800;  // seven days

// The line of a lost connection: the cut-off day in Korea, or that the day has passed.
QString lostLine(const std::optional<QString>& lostSince, const QDateTime& now, const QString& before,
                 const QString& after) {
    // A missing or unreadable loss time counts as now, which puts the cut-off seven days ahead.
    // 2026-01-05T15:07:00Z gives 2026-01-12T15:07:00Z, already 00:07 on the 13th in Seoul, so the
    // line says 1월 13일.
    const QDateTime cutoff = internetDate(lostSince).value_or(now).addSecs(keptAfterLostSeconds);
    if (now >= cutoff)
        return after;
    QTimeZone seoul("Asia/Seoul");
    // A system without time zone data gives an invalid zone; the fixed offset of nine hours stands
    // in for it.
    if (!seoul.isValid())
        seoul = QTimeZone(9 * 3600);  // Korea keeps no summer time
    const QDate day = cutoff.toTimeZone(seoul).date();
    return before.arg(day.month()).arg(day.day());
}

}  // namespace

QString linearLine(const std::optional<LinearFacts>& info, bool lost, const QDateTime& now) {
    // A loss outranks the other states and is told even without a report.
    if (lost)
        return lostLine(info ? info->lostSince : std::nullopt, now,
                        QStringLiteral("Linear 연결이 끊겼어요 · 다시 연결하지 않으면 %1월 %2일부터 Linear 자료는 찾지 않아요"),
                        QStringLiteral("Linear 연결이 끊겨서 Linear 자료는 찾지 않아요"));
    if (!info)
        return QStringLiteral("연결됨");
    // An absent count is taken as zero here, so an error shows when nothing has arrived; with
    // issues on hand it stays unsaid and the count is shown.
    if (info->issues.value_or(0) == 0 && info->errorKind)
        return *info->errorKind == QLatin1String("key") ? QStringLiteral("워크스페이스 관리자가 연결을 허용해야 해요")
                                                         : QStringLiteral("Linear에 닿지 못했어요. 다음 동기화에 다시 받아요");
    // An absent count does not equal 0 and goes on to the parts.
    if (info->issues == 0)
        return QStringLiteral("받을 이슈가 없어요");
    QStringList parts;
    if (info->workspace)
        parts << *info->workspace;
    if (info->issues)
        parts << QStringLiteral("이슈 %1개").arg(grouped(*info->issues));
    // An empty workspace name would leave a stray separator at the front.
    parts.removeAll(QString());
    return parts.isEmpty() ? QStringLiteral("연결됨") : parts.join(QStringLiteral(" · "));
}

QString gdriveLine(const std::optional<GDriveFacts>& info, bool lost, const QDateTime& now) {
    if (lost)
        return lostLine(info ? info->lostSince : std::nullopt, now,
                        QStringLiteral("Google Drive 연결이 끊겼어요 · 다시 연결하지 않으면 %1월 %2일부터 Drive 자료는 찾지 않아요"),
                        QStringLiteral("Google Drive 연결이 끊겨서 Drive 자료는 찾지 않아요"));
    if (!info)
        return QStringLiteral("연결됨");
    if (info->files.value_or(0) == 0 && info->errorKind)
        return *info->errorKind == QLatin1String("key")
                   ? QStringLiteral("Google Drive가 연결을 받아 주지 않았어요. 다시 연결해 주세요")
                   : QStringLiteral("Google Drive에 닿지 못했어요. 다음 동기화에 다시 받아요");
    // Zero is final only once the first fetch is reported done; before that, 0 files with
    // initialDone false and no account read "문서 0개 · 더 받는 중".
    if (info->files == 0 && info->initialDone == true)
        return QStringLiteral("받을 문서가 없어요");
    QStringList parts;
    if (info->account)
        parts << *info->account;
    if (info->files)
        parts << QStringLiteral("문서 %1개").arg(grouped(*info->files));
    if (info->initialDone == false)
        parts << QStringLiteral("더 받는 중");
    parts.removeAll(QString());
    return parts.isEmpty() ? QStringLiteral("연결됨") : parts.join(QStringLiteral(" · "));
}

}  // namespace velmo::SettingsText
