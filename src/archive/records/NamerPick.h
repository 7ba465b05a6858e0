#pragma once
// What the user chose when naming a speaker: a typed name, another speaker of the same
// meeting (its key) or a remembered person (its id).
#include <QString>

namespace velmo {

struct NamerPick {
    enum class Kind { typed, speaker, person };
    Kind kind = Kind::typed;
    QString value;

    static NamerPick typed(QString name) { return {Kind::typed, std::move(name)}; }
    static NamerPick speaker(QString key) { return {Kind::speaker, std::move(key)}; }
    static NamerPick person(QString id) { return {Kind::person, std::move(id)}; }

    bool operator==(const NamerPick&) const = default;
};

}  // namespace velmo
