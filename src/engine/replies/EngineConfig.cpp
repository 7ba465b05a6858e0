/*
 * Decodes the engine's settings reply. EngineConfig::fromJson() takes each nested object out and
 * hands it to that type's own fromJson(); models and thresholds are read twice, once for the
 * values in use and once for the defaults, by the same code.
 */
#include "engine/replies/EngineConfig.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

using namespace json;

// The braces fill members by position, so the order here must follow the struct. Swapping two
// strings, or the two doubles in Thresholds, would still compile.
EngineConfig::Models EngineConfig::Models::fromJson(const QJsonObject& o) {
    return Models{requireString(o, QStringLiteral("stt")), requireString(o, QStringLiteral("answer")),
                  optString(o, QStringLiteral("ostrel"))};
}

EngineConfig::Thresholds EngineConfig::Thresholds::fromJson(const QJsonObject& o) {
    return Thresholds{requireDouble(o, QStringLiteral("gate")), requireDouble(o, QStringLiteral("show"))};
}

// An absent "inApp" stays unset and can be told apart from false, whereas an absent "accepted"
// becomes false.
EngineConfig::Key EngineConfig::Key::fromJson(const QJsonObject& o) {
    return Key{requireString(o, QStringLiteral("name")), requireString(o, QStringLiteral("path")),
               requireString(o, QStringLiteral("state")), optBool(o, QStringLiteral("inApp")),
               optBool(o, QStringLiteral("accepted")).value_or(false)};
}

EngineConfig EngineConfig::fromJson(const QJsonObject& o) {
    EngineConfig c;
    c.models = Models::fromJson(requireObject(o, QStringLiteral("models")));
    c.modelDefaults = Models::fromJson(requireObject(o, QStringLiteral("modelDefaults")));
    c.thresholds = Thresholds::fromJson(requireObject(o, QStringLiteral("thresholds")));
    c.thresholdDefaults = Thresholds::fromJson(requireObject(o, QStringLiteral("thresholdDefaults")));
    c.keys = EngineDecoder::requireObjectList<Key>(o, QStringLiteral("keys"));
    c.logText = requireBool(o, QStringLiteral("logText"));
    return c;
}

}  // namespace velmo
