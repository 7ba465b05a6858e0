#pragma once
// Errors of the sound sources: domain "velmo", a small code and a Korean text that the live
// meeting shows. 1 the microphone format cannot be converted, 2 no display for screen
// capture, 3 microphone permission denied, 4 no usable microphone (and call-audio setup).
#include <QString>

#include "platform/PlatformError.h"

namespace velmo::AudioError {

inline QString domain() { return QStringLiteral("velmo"); }

enum Code { formatUnconvertible = 1, noDisplay = 2, micPermissionDenied = 3, noInput = 4 };

inline PlatformError make(int code, const QString& description) { return PlatformError(code, description, domain()); }

inline bool is(const PlatformError& error, int code) { return error.domain == domain() && error.code == code; }

}  // namespace velmo::AudioError
