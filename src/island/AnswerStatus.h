#pragma once
// What the answer card shows first for a question block: pulsing bars while something is
// under way, a status sentence, or the written answer; and which row of the card's
// decision table chose it.
#include <QMetaType>
#include <QString>

namespace velmo {

struct AnswerStatus {
    Q_GADGET
    Q_PROPERTY(int row MEMBER row)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(int lines MEMBER lines)
    Q_PROPERTY(bool hint MEMBER hint)
public:
    int row = 0;        // 1 to 11, the table row that decided
    QString kind;       // "thinking", "note" or "answer"
    QString text;       // the note, or the answer text
    int lines = 0;      // bars of a thinking placeholder
    bool hint = false;  // the key-cap hint row under the note
    bool operator==(const AnswerStatus&) const = default;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::AnswerStatus)
