/*
 * Turns the state of a running sync into an overall percentage, a row per source and a sentence in
 * Korean. Without a running step these all give nothing. The position of the raw step key in
 * stages() drives both syncFraction and rows, while the label in step is only shown. stepLine
 * builds on syncFraction, syncNote asks firstSync, and syncRows picks the repository before
 * handing over to rows. The constant key list is the only thing shared, so calls may come in any
 * order.
 */
#include "engine/index/SyncRules.h"

#include <cmath>

namespace velmo {

// The order is load-bearing: the weights in syncFraction and the positions given to stateOf in
// rows are indexes into this list, so a key moved or added here means changing both.
const QStringList& SyncRules::stages() {
    static const QStringList keys{QStringLiteral("repo"),   QStringLiteral("sources"), QStringLiteral("notion"),
                                  QStringLiteral("linear"), QStringLiteral("gdrive"),  QStringLiteral("embed"),
                                  QStringLiteral("swap")};
    return keys;
}

bool SyncRules::anySource(const Inputs& in) {
    return in.connected || in.notionSaved || in.linearSaved || in.gdriveSaved;
}

// Gives the name of what a first sync brings in, or nothing when it is not one. A repository being
// switched to wins over the known one, and connectors count only when there is neither, Notion
// first.
std::optional<QString> SyncRules::firstSync(const Inputs& in) {
    if (!in.step)
        return std::nullopt;
    // An index built before is not having its first sync, unless another repository comes in.
    if (in.infoKnown && in.chunks != 0 && in.builtAt && !in.switchingTo)
        return std::nullopt;
    if (in.switchingTo)
        return in.switchingTo;
    if (in.infoKnown && in.repo)
        return in.repo;
    if (in.notionSaved)
        return QStringLiteral("노션");
    if (in.linearSaved)
        return QStringLiteral("Linear");
    if (in.gdriveSaved)
        return QStringLiteral("Google Drive");
    return std::nullopt;
}

// A running step hides the refusal; an absent problem kind compares unequal to "key".
bool SyncRules::githubRefused(const Inputs& in) {
    return in.problemKind == QStringLiteral("key") && !in.step;
}

std::optional<double> SyncRules::syncFraction(const Inputs& in) {
    if (!in.step)
        return std::nullopt;
    double part = 0;
    // A total of 0 would divide by zero, so it leaves the stage at its start. A done count above
    // the total is capped, which keeps a stage within its own share.
    if (in.progress && in.progress->total >= 1)
        part = std::min(1.0, static_cast<double>(in.progress->done) / static_cast<double>(in.progress->total));
    const double notion = in.notionSaved ? 0.2 : 0;
    const double linear = in.linearSaved ? 0.15 : 0;
    const double gdrive = in.gdriveSaved ? 0.15 : 0;
    // A connector that is not saved hands its share to the embedding stage.
    double embed = 0.6;
    embed -= notion;
    embed -= linear;
    embed -= gdrive;
    // One weight per key of stages(), adding up to 1 whichever connectors are saved. With Notion
    // alone, embed keeps 0.4; with all three, 0.1.
    const double weights[] = {0.2, 0.15, notion, linear, gdrive, embed, 0.05};
    // An absent or unlisted key gives -1, which must not reach the array below.
    const int position = in.rawStep ? static_cast<int>(stages().indexOf(*in.rawStep)) : -1;
    if (position < 0)
        return 0.02;
    double sum = 0;
    for (int i = 0; i < position; ++i)
        sum += weights[i];
    // With Notion alone saved, embed at 30 of 60 gives 0.2 + 0.15 + 0.2 before it, plus 0.4 * 0.5,
    // about 0.75.
    return sum + weights[position] * part;
}

std::optional<QString> SyncRules::stepLine(const Inputs& in) {
    if (!in.step)
        return std::nullopt;
    const double fraction = syncFraction(in).value_or(0);
    // Truncated rather than rounded, so 0.999 shows 99% and not a finished sync.
    const auto percent = static_cast<qint64>(std::trunc(fraction * 100));
    return *in.step + QStringLiteral(" · ") + QString::number(percent) + QStringLiteral("%");
}

std::optional<QList<SyncRules::Row>> SyncRules::syncRows(const Inputs& in) {
    if (!in.step)
        return std::nullopt;
    std::optional<QString> repo = in.switchingTo;
    if (!repo && in.infoKnown)
        repo = in.repo;
    // Takes the raw key, not the label, because rows looks it up in stages().
    return rows(in.rawStep, in.progress, repo, in.notionSaved, in.linearSaved, in.gdriveSaved);
}

std::optional<QList<SyncRules::Row>> SyncRules::rows(const std::optional<QString>& step,
                                                     const std::optional<SyncProgress>& progress,
                                                     const std::optional<QString>& repo, bool notion, bool linear,
                                                     bool gdrive) {
    if (!repo || !(notion || linear || gdrive))
        return std::nullopt;
    const int current = step ? static_cast<int>(stages().indexOf(*step)) : -1;
    // A row may cover several stages: it runs while any of them is current and is done once the
    // last is passed. At notion (2), GitHub's {0, 1} is done and {5, 6} waits. Without a known
    // step, current is -1 and every row waits.
    auto stateOf = [current](std::initializer_list<int> positions) {
        int highest = -1;
        for (int p : positions) {
            if (p == current)
                return Row::State::running;
            highest = std::max(highest, p);
        }
        return highest < current ? Row::State::done : Row::State::waiting;
    };
    auto countDetail = [&progress](const QString& word, Row::State state, qint64 least) -> std::optional<QString> {
        if (state != Row::State::running || !progress || progress->total < least)
            return std::nullopt;
        return word + QString::number(progress->done) + QStringLiteral(" / ") + QString::number(progress->total);
    };

    QList<Row> out;
    std::optional<QString> repoName;
    // "owner/name" shows as "name"; a text with nothing but slashes leaves the row without a
    // detail.
    const QStringList parts = repo->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        repoName = parts.last();
    out.append(Row{QStringLiteral("GitHub"), repoName, stateOf({0, 1})});
    if (notion) {
        const auto state = stateOf({2});
        out.append(Row{QStringLiteral("노션"), countDetail(QStringLiteral("페이지 "), state, 1), state});
    }
    if (linear)
        out.append(Row{QStringLiteral("Linear"), std::nullopt, stateOf({3})});
    if (gdrive) {
        // A single Drive document is not worth a count.
        const auto state = stateOf({4});
        out.append(Row{QStringLiteral("Google Drive"), countDetail(QStringLiteral("문서 "), state, 2), state});
    }
    // Embed and swap share this row. Swap is the last stage, so the row runs to the end of the
    // sync and never turns done.
    out.append(Row{QStringLiteral("검색 준비"), std::nullopt, stateOf({5, 6})});
    return out;
}

std::optional<QString> SyncRules::syncNote(const Inputs& in) {
    if (!in.step)
        return std::nullopt;
    // The first match wins, so a partial refresh is told before a first sync, and that before any
    // connector's note.
    if (in.infoKnown && in.refreshPartial)
        return QStringLiteral("받은 만큼 찾고 있어요. 끝나면 전부 찾아요.");
    if (firstSync(in))
        return QStringLiteral("끝나면 회의 질문에 답해요. 그 전 질문은 적어 뒀다가 찾아요.");
    if (in.notionSaved && !(in.infoKnown && in.notionPagesKnown))
        return QStringLiteral("끝나면 노션에서도 찾아요. 그동안은 지난 자료로 답해요.");
    if (in.linearSaved && !(in.linearInfoKnown && in.linearIssuesKnown))
        return QStringLiteral("끝나면 Linear에서도 찾아요. 그동안은 지난 자료로 답해요.");
    if (in.gdriveSaved && !(in.gdriveInfoKnown && in.gdriveFilesKnown))
        return QStringLiteral("끝나면 Google Drive에서도 찾아요. 그동안은 지난 자료로 답해요.");
    // An absent gdriveInitialDone does not equal false, so this line needs a definite "not done
    // yet".
    if (in.gdriveSaved && in.gdriveInfoKnown && in.gdriveInitialDone == false)
        return QStringLiteral("Google Drive 문서는 받은 만큼 찾고, 나머지는 이어서 받아요.");
    if (!in.switchingTo)
        return QStringLiteral("그동안은 지난 자료로 답해요.");
    return QStringLiteral("끝나면 ") + *in.switchingTo + QStringLiteral("에서 찾아요. 그동안은 지난 자료로 답해요.");
}

}  // namespace velmo
