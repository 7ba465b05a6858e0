#pragma once
// What main() settles before anything starts: "--help" and "--version" are answered
// there, a session without a display gets one clear line instead of the toolkit's abort,
// and arguments that are no launch flag are told apart from flags and their values.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo::CommandLine {

struct Answer {
    int status = 0;
    QString out;  // for standard output
    QString err;  // for standard error
    bool operator==(const Answer&) const = default;
};

// The answer that ends the process before it starts, or none to run. `arguments` leave
// out the program itself; `version` is the application's version.
std::optional<Answer> early(const QStringList& arguments, const QProcessEnvironment& env, const QString& version);

// Every launch flag with one line on what it does.
QString helpText();

// The arguments that are neither a launch flag, nor the value of a value flag, nor a
// velmo: address.
QStringList stray(const QStringList& arguments);

// Whether the flag takes the argument after it as its value.
bool takesValue(const QString& flag);
bool isFlag(const QString& argument);

}  // namespace velmo::CommandLine
