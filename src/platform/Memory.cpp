#include "platform/Memory.h"

#include <malloc.h>

namespace velmo::Memory {

void giveBack() { malloc_trim(0); }

}  // namespace velmo::Memory
