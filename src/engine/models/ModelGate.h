#pragma once
// Why a model download does not start now.
#include <QString>

namespace velmo {

struct ModelGate {
    enum class Kind { space, go, expensive, offline };

    Kind kind = Kind::go;
    qint64 missing = 0;  // space: the bytes the volume lacks

    static ModelGate space(qint64 bytes) { return {Kind::space, bytes}; }
    static ModelGate go() { return {Kind::go, 0}; }
    static ModelGate expensive() { return {Kind::expensive, 0}; }
    static ModelGate offline() { return {Kind::offline, 0}; }

    bool operator==(const ModelGate& o) const { return kind == o.kind && (kind != Kind::space || missing == o.missing); }

    // The form of log lines: "expensive", "offline", "space(1234)".
    QString toString() const;
};

}  // namespace velmo
