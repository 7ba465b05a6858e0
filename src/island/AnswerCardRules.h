#pragma once
// What the answer card shows for a question block: the status-or-answer row (the first
// matching row of a fixed table), the footer button, and how the source chips read (only
// the nearest places, or dimmed where the answer does not cite them). Pure functions over
// the block; QML reads them through the singleton.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "island/AnswerStatus.h"
#include "meeting/MeetingBlock.h"
#include "meeting/MeetingMode.h"

namespace velmo {

class AnswerCardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Status = AnswerStatus;
    enum class Footer { none, enlarge, slackCopy };
    Q_ENUM(Footer)

    static Status status(const MeetingBlock& block);
    static Footer footer(const MeetingBlock& block, std::optional<MeetingMode> mode);
    // The hits are only the nearest places, not sources of an answer.
    static bool near(const MeetingBlock& block);
    // The card is not cited by the answer and is dimmed.
    static bool quiet(const MeetingBlock& block, const Card& card);

    using QObject::QObject;
    // `block` holds a MeetingBlock; `mode` is a raw meeting mode ("" for none).
    Q_INVOKABLE velmo::AnswerStatus statusOf(const QVariant& block) const;
    Q_INVOKABLE QString footerOf(const QVariant& block, const QString& mode) const;
    Q_INVOKABLE bool nearOf(const QVariant& block) const;
    // One flag per card of the block, in order.
    Q_INVOKABLE QVariantList quietOf(const QVariant& block) const;
};

}  // namespace velmo
