// The host app, as the tree builds it, runs under Wine, and steers around what Wine gets wrong before it starts. The
// installed examples are built without this, for Windows itself.
#include "testkit/win/shims.h"

namespace {

[[maybe_unused]] const bool shimmed = (qn::testkit::hide_video_processor(), true);

} // namespace
