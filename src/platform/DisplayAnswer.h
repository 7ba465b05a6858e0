#pragma once
// Whether the X display a launch is to show its windows on answers. The toolkit connects
// to it as the application is made, and waits for the server's first answer without end:
// a server that takes the connection and never answers (one stopped, a forwarded display
// whose other end went away) would hold the launch for ever, and one that refuses it ends
// the toolkit with an abort. So the launch asks first, on a connection of its own made on a
// thread of its own, and waits for the answer within a bound.
#include <QString>
#include <chrono>

namespace velmo::DisplayAnswer {

enum class Answer { answers, refused, silent };

// How long a launch waits for the display's first answer.
inline constexpr std::chrono::milliseconds kBound{5000};

// Connects to `display` (as DISPLAY names it) and waits for the server's answer within
// `within`. A connection that does not answer in time is left to its thread, which ends
// with the process.
Answer ask(const QString& display, std::chrono::milliseconds within = kBound);

// The line a launch that cannot use the display ends with.
QString line(const QString& display, Answer answer, std::chrono::milliseconds within = kBound);

}  // namespace velmo::DisplayAnswer
