#pragma once
// How long the app waits on the engine, road by road, and what it lets the engine spend
// meanwhile on the outside services the engine calls for it (the AI service, the sources).
//
// Each request tells the engine its share ("X-Service-Wait-Ms"), and the app's own wait is
// that share and a margin for the engine's own work on a loaded machine: the engine gives up
// on a slow or silent service first and names it, and the app names the engine only when
// the engine itself does not answer. One is derived from the other, so they cannot drift.
#include <QtGlobal>

namespace velmo {

struct EngineWaits {
    // What the engine may spend on outside services, in milliseconds, by road:
    qint64 localMs = 5'000;           // its own work: sessions, questions, the index, credentials
    qint64 transcriptionMs = 20'000;  // an utterance's sound, to the transcription service
    qint64 answerMs = 13'000;         // an answer, from the AI service
    qint64 notesMs = 35'000;          // a meeting's notes, from the AI service
    qint64 githubMs = 30'000;         // GitHub: the check of a login, its repositories and branches
    qint64 groupsMs = 15'000;         // Google Drive's drives, Linear's teams
    qint64 checkMs = 80'000;          // whether the sources changed since the last sync
    qint64 readMs = 50'000;           // the engine's report on its index and configuration
    // The engine's own work beyond its share, on a loaded machine.
    qint64 marginMs = 10'000;

    // The app's wait on a request whose share is `serviceMs`.
    qint64 waitMs(qint64 serviceMs) const { return serviceMs + marginMs; }

    bool operator==(const EngineWaits&) const = default;
};

}  // namespace velmo
