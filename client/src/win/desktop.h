// Keeps a thread on the desktop that receives input, which is another one at the sign-in screen and in elevation
// prompts. Capture and injection only reach their own thread's desktop. Everything here acts on the calling thread.
#pragma once

namespace qn::win::desktop {

/// True when it moved the thread. Unless forced, it looks at most five times a second.
/// A thread that owns windows cannot be moved.
bool follow_input_desktop(bool force);

/// For a thread that is about to end: takes it back to its first desktop, so that the followed one can be closed.
void stop_following();

/// From now on the thread sees rectangles and positions in physical pixels.
void use_physical_pixels();

} // namespace qn::win::desktop
