#pragma once
// Starting a program on the user's behalf (the browser through xdg-open, a settings panel)
// that lives on by itself. Such a program belongs to the session, not to Velmo: it gets the
// session's file mode mask, not the 077 Velmo keeps for its own files, so what the user
// saves from it is as open as anything else they save.
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace velmo::DetachedProgram {

// Starts `program` with `arguments`, detached, under `mask` (by default the session's mask,
// or this process's own when it never replaced it). The mask is set in the child between
// its start and the program itself; no other thread of this process ever sees it. Returns
// whether the program (or the shell that becomes it) started.
bool start(const QString& program, const QStringList& arguments, std::optional<mode_t> mask = std::nullopt);

// The arguments of /bin/sh that set `mask` and then become `program` with `arguments`; the
// program and its arguments stay positional parameters, never part of the script.
QStringList maskedArguments(mode_t mask, const QString& program, const QStringList& arguments);

}  // namespace velmo::DetachedProgram
