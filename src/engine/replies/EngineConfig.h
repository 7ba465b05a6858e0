#pragma once
// The engine's models, thresholds and AI key states.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

struct EngineConfig {
    struct Models {
        QString stt;                    // transcription
        QString answer;                 // writes answers
        std::optional<QString> ostrel;  // judges questions; absent when unused
        static Models fromJson(const QJsonObject& object);
    };
    struct Thresholds {
        double gate = 0;  // from this score an utterance counts as a question
        double show = 0;  // from this score cards and an answer are shown
        static Thresholds fromJson(const QJsonObject& object);
    };
    struct Key {
        QString name;                // "openrouter", "brivana", or another service's
        QString path;                // the key file the engine reads
        QString state;               // "ok", "missing", "refused", "credit", or another word
        std::optional<bool> inApp;
        // The service has answered a request the engine made with this key.
        bool accepted = false;
        static Key fromJson(const QJsonObject& object);
    };

    Models models;
    Models modelDefaults;
    Thresholds thresholds;
    Thresholds thresholdDefaults;
    QList<Key> keys;
    bool logText = false;  // the engine logs transcribed text and question scores

    static EngineConfig fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
