#pragma once
// The phase of the live meeting: failed (with the text shown to the user), idle, starting,
// listening or paused. Views read `kind` and `text`.
#include <QMetaType>
#include <QString>

namespace velmo {

struct MeetingState {
    Q_GADGET
    Q_PROPERTY(QString kind READ kindName)
    Q_PROPERTY(QString text MEMBER text)

public:
    enum class Case { failed, idle, starting, listening, paused };
    Case which = Case::idle;
    QString text;  // failed only: shown to the user

    static MeetingState failed(QString text) { return {Case::failed, std::move(text)}; }
    static MeetingState idle() { return {}; }
    static MeetingState starting() { return {Case::starting, {}}; }
    static MeetingState listening() { return {Case::listening, {}}; }
    static MeetingState paused() { return {Case::paused, {}}; }
    bool isFailed() const { return which == Case::failed; }
    bool isIdle() const { return which == Case::idle; }
    bool isStarting() const { return which == Case::starting; }
    bool isListening() const { return which == Case::listening; }
    bool isPaused() const { return which == Case::paused; }
    bool operator==(const MeetingState&) const = default;

    // "failed", "idle", "starting", "listening" or "paused".
    QString kindName() const;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::MeetingState)
