#include "audio/PulseCapture.h"

namespace velmo {
PulseCapture::PulseCapture(PulseContext& context) : context_(context) {}
PulseCapture::~PulseCapture() = default;
}  // namespace velmo
