#pragma once
// The cards of the unfinished setup tasks: the words of each task, the display names of
// the sources a notification is about, and the filter the main window applies before it
// offers tasks (tasks that only promise a notification are left out).
#include <QList>
#include <QString>
#include <QString>
#include <QVariantList>
#include <optional>

#include "meetingpage/window/OnboardingLeftover.h"

namespace velmo {

struct LeftoverList {
    struct Words {
        QString symbol;
        QString title;
        QString detail;
        std::optional<QString> fix;  // the fix button's label; none: no fix button
        bool operator==(const Words&) const = default;
    };

    // The words of `item`; the AI key's task names the AI service at `service`, as written (by default
    // the configured one) when its address is the trouble.
    static Words words(const OnboardingLeftover& item);
    static Words words(const OnboardingLeftover& item, const QString& service);
    // "slack" → "슬랙", "notion" → "노션", "drive" → "Google Drive", "linear" → "Linear"
    // (exact match); any other name unchanged.
    static QString name(const QString& source);
    static QList<OnboardingLeftover> actionable(const QList<OnboardingLeftover>& items);
    // The hide button's accessible name.
    static QString hideLabel(const OnboardingLeftover& item) { return words(item).title + QStringLiteral(" 숨기기"); }
    // What the card view draws, one map per item in order: {index, id, symbol, title,
    // detail, fix ("" for no fix button), hideLabel}.
    static QVariantList cards(const QList<OnboardingLeftover>& items);
    // The height of a view over cards `heights` high, `spacing` apart, that shows only
    // whole cards in `available`: all of them when they fit, else as many as fit from the
    // top (the rest scroll). Never part of a card: the first whole even when it does not
    // fit, so a view keeps room for at least the first card.
    static double wholeCards(const QList<double>& heights, double spacing, double available);
};

}  // namespace velmo
