#include "audio/PulseContext.h"

namespace velmo {
PulseContext::PulseContext(QString clientName) : clientName_(std::move(clientName)) {}
PulseContext::~PulseContext() = default;
}  // namespace velmo
