/*
 * Sorts a copy of the figures, so the caller's list keeps its order, and formats them to fixed
 * decimals.
 */
#pragma once
// How a bench states figures measured several times: min/median/max, "412/440/507".
#include <QList>
#include <QString>
#include <algorithm>

namespace velmo::bench {

inline QString spread(QList<double> values, int decimals) {
    if (values.isEmpty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // An even count averages the two middle figures: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    const double median = n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    return QStringLiteral("%1/%2/%3")
        .arg(values.first(), 0, 'f', decimals)
        .arg(median, 0, 'f', decimals)
        .arg(values.last(), 0, 'f', decimals);
}

}  // namespace velmo::bench
