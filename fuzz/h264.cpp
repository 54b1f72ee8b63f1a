// H.264 framing, with the input as an encoder's byte stream and as a peer's picture.
#include "client/src/h264.h"

#include "fuzz/target.h"

namespace qn::fuzz {

void try_input(ByteView input) {
    auto split = h264::split_annexb(input);
    require(h264::split_annexb(h264::join_annexb(split.parameter_sets, split.data)) == split);

    // A start code takes the place of each length, so no length can make the stream grow.
    require(h264::join_annexb({}, input).size() <= input.size());
}

} // namespace qn::fuzz
