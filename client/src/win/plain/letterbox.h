// Where a frame goes in a panel: as large as fits with its shape kept, and centred.
#pragma once

#include "client/src/yuv.h"

namespace qn::win {

/// `panel` is the size of a texture. `frame` is whatever the peer declared.
yuv::Rect letterbox(yuv::Size frame, yuv::Size panel);

} // namespace qn::win
