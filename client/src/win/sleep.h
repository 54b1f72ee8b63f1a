// Short pauses of the calling thread. Windows rounds an ordinary sleep up to its tick of about 16 ms,
// which is a whole frame.
#pragma once

#include "base/src/clock.h"

namespace qn::win {

void sleep_precisely(Duration pause);

} // namespace qn::win
