/*
 * Works out which footer rows show, how tall the footer may be, and what its labels and bars say.
 * These functions keep no state: SidebarFooterModel gathers the conditions into an Input, and
 * rows() turns them into a list whose order is the order of its checks. The sizes and fractions
 * are clamped here, so callers may pass raw numbers.
 */
#include "mainwindow/SidebarFooter.h"

#include <algorithm>
#include <cmath>

#include "archive/presentation/Korean.h"
#include "design/KeyText.h"

namespace velmo {

QList<SidebarFooter::Row> SidebarFooter::rows(const Input& in) {
    QList<Row> out;
    if (in.voice)
        out.append(Row::voice);
    // A running sync takes the place of the refused GitHub row, so the two never appear together;
    // the refusal shows once no step runs, if it still holds.
    if (in.sync)
        out.append(Row::sync);
    else if (in.githubRefused)
        out.append(Row::github);
    if (in.update)
        out.append(Row::update);
    if (in.leftovers > 0)
        out.append(Row::leftovers);
    if (in.noTray)
        out.append(Row::noTray);
    // Without an account server there is no account to show nor to sign in to.
    if (!in.compact && in.signInOffered)
        out.append(in.signedIn ? Row::account : Row::signIn);
    return out;
}

SidebarFooter::Room SidebarFooter::footerRoom(double wants, double room, double listMinimum, double floor) {
    wants = std::max(wants, 0.0);
    // With wants 200, room 300 and listMinimum 150, 150 is left and the footer scrolls. With room
    // 160 only 10 would be left, so a floor of 40 wins. The floor is capped at wants, so a footer
    // of 30 gets 30 and does not scroll.
    const double left = std::max(room - listMinimum, std::min(floor, wants));
    if (wants <= left)
        return {wants, false};
    return {std::max(left, 0.0), true};
}

qint64 SidebarFooter::voiceDone(qint64 done, qint64 total, qint64 voiceTotal) {
    // With done 900, total 1000 and voiceTotal 300, the other packs account for 700, which leaves
    // 200 for the voice pack. A done of 500 would give -200 and becomes 0.
    return std::min(std::max(done - (total - voiceTotal), qint64(0)), voiceTotal);
}

std::optional<ModelDownload::VoiceRow> SidebarFooter::voiceRow(const ModelDownload* download) {
    if (!download || !download->onlyVoice())
        return std::nullopt;
    const qint64 voiceTotal = download->voiceTotal();
    return ModelDownload::voiceRow(download->state(), voiceDone(download->done(), download->total(), voiceTotal), voiceTotal);
}

std::optional<QString> SidebarFooter::syncPercent(std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction))
        return std::nullopt;
    return QStringLiteral("%1%").arg(qint64(std::trunc(*fraction * 100)));
}

QString SidebarFooter::syncTitle(bool firstSync) {
    return firstSync ? QStringLiteral("처음 동기화 중") : QStringLiteral("동기화 중");
}

double SidebarFooter::barFraction(double fraction) {
    // Not-a-number has to be caught first: its comparisons are all false, so clamp would hand it
    // back unchanged.
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

double SidebarFooter::barWidth(double fraction, double width) {
    return std::max(width * barFraction(fraction), 4.0);
}

QString SidebarFooter::leftoversLabel(int count) {
    return QStringLiteral("남은 일 %1개").arg(count);
}

QString SidebarFooter::updateLine(bool ready) {
    // Nothing is downloaded in place: "받기" opens the new version's download page.
    return ready ? QStringLiteral("다시 시작하면 바뀌어요") : QStringLiteral("내려받는 페이지를 열어요");
}

QString SidebarFooter::updateButton(bool ready) {
    return ready ? QStringLiteral("다시 시작") : QStringLiteral("받기");
}

QString SidebarFooter::updateHelp(bool ready, const QString& version) {
    if (!ready)
        return QStringLiteral("%1 버전을 내려받는 페이지를 브라우저에서 열어요. 설치한 뒤 Velmo를 다시 시작하면 바뀌어요.")
            .arg(version);
    // The particle follows the version's last sound: "1.2로", "1.3으로".
    return QStringLiteral("Velmo를 다시 시작해서 %1 바꿔요. 회의 기록과 연결은 그대로예요.").arg(Korean::withRo(version));
}

QString SidebarFooter::settingsHelp() {
    return QStringLiteral("설정 (%1)").arg(KeyText::settings());
}

QString SidebarFooter::noTrayNote(bool islandShown) {
    return islandShown ? KeyText::withoutTray() : KeyText::withoutTrayIslandHidden();
}

}  // namespace velmo
