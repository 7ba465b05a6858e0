/*
 * Reduces a connection's facts to one display kind and turns that kind into the Korean lines of
 * tile and card. derive() picks the kind by the first matching rule, and describe() then reads it
 * from the state to fill in the texts, so the state has to be set first. lastFetchedLine() stands
 * apart and needs neither.
 */
#include "connectors/views/LinkDisplayState.h"

#include <QLocale>

#include "design/SettingsText.h"

namespace velmo {

const QString LinkDisplayState::unavailableLine = QStringLiteral("이 빌드에서는 연결할 수 없어요");

LinkDisplayState LinkDisplayState::derive(const ConnectorPhase& phase, bool saved, bool lost,
                                          const std::optional<QString>& stepLine, bool countKnown, bool offered) {
    if (!offered && !saved)
        return {Kind::unavailable, {}};
    if (phase.isWaiting())
        return {Kind::waiting, {}};
    if (phase.isFailed() && !saved)
        return {Kind::failed, phase.message()};
    if (!saved)
        return {Kind::off, {}};
    if (lost)
        return {Kind::lost, {}};
    // A known count keeps a later sync run out of sight: a step line with countKnown true still
    // gives connected.
    if (!stepLine || countKnown)
        return {Kind::connected, {}};
    return {Kind::syncing, *stepLine};
}

QString LinkDisplayState::kindName() const {
    switch (kind) {
    case Kind::off: return QStringLiteral("off");
    case Kind::waiting: return QStringLiteral("waiting");
    case Kind::failed: return QStringLiteral("failed");
    case Kind::lost: return QStringLiteral("lost");
    case Kind::connected: return QStringLiteral("connected");
    case Kind::syncing: return QStringLiteral("syncing");
    case Kind::unavailable: return QStringLiteral("unavailable");
    }
    // Reached only when kind holds a value outside the enumerators.
    return QStringLiteral("off");
}

void LinkShown::describe(const QString& waiting, const QString& connected, const QString& lost) {
    using Kind = LinkDisplayState::Kind;
    switch (state.kind) {
    case Kind::off: cardLine = QStringLiteral("연결되지 않았어요"); break;
    case Kind::waiting: cardLine = waiting; break;
    case Kind::failed: cardLine = state.text; break;
    case Kind::lost: cardLine = lost; break;
    case Kind::connected: cardLine = connected; break;
    case Kind::syncing: cardLine = QStringLiteral("동기화 중 · ") + state.text; break;
    case Kind::unavailable: cardLine = LinkDisplayState::unavailableLine; break;
    }
    // Assigned for each kind, so an earlier failure's text is cleared once the state moves to,
    // say, waiting.
    problem = state.is(Kind::failed)        ? state.text
              : state.is(Kind::lost)        ? lost
              : state.is(Kind::unavailable) ? LinkDisplayState::unavailableLine
                                            : QString();
}

std::optional<QString> lastFetchedLine(const std::optional<QString>& errorKind, const std::optional<QString>& fetchedAt,
                                       const QTimeZone& zone) {
    // No error becomes an empty string, which matches none of the three kinds and so gives no
    // line.
    const QString kind = errorKind.value_or(QString());
    if (kind != QLatin1String("network") && kind != QLatin1String("busy") && kind != QLatin1String("down"))
        return std::nullopt;
    const auto at = SettingsText::internetDate(fetchedAt);
    if (!at)
        return std::nullopt;
    // A fixed locale keeps the day-period word Korean on any system; 15:07 in the zone reads 오후
    // 3:07.
    static const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    return QStringLiteral("마지막으로 받은 때: ") + korean.toString(at->toTimeZone(zone), QStringLiteral("M월 d일 AP h:mm"));
}

}  // namespace velmo
