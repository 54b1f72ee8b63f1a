// What blocks of memory held when they were freed, from any thread, for a test that looks for a secret left behind.
// The program's `operator new` and `operator delete` take their memory from `malloc` and give it back to `free`, and
// the link sends each call of `free` through here first.
#pragma once

#include "base/src/bytes.h"

namespace qn::test {

/// Keeps a copy of every block that is freed from now on, until `freed_block_held`.
void keep_freed_blocks();

/// Stops keeping, and tells whether any of the blocks kept held these bytes. Throws when more was freed than was kept.
bool freed_block_held(ByteView bytes);

} // namespace qn::test
