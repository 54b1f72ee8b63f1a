// Between the H.264 byte stream of encoders and decoders (Annex B) and the form in which a picture travels:
// its parameter sets apart, and each other unit behind a 4-byte big-endian length. Usable from any thread.
#pragma once

#include "base/src/bytes.h"

namespace qn::h264 {

struct Split {
    std::vector<Bytes> parameter_sets;
    Bytes data;
    bool keyframe = false;

    bool operator==(const Split&) const = default;
};

Split split_annexb(ByteView stream);

/// The way back, for data from a peer: a unit whose length runs past the end is cut there.
Bytes join_annexb(std::span<const Bytes> parameter_sets, ByteView data);

} // namespace qn::h264
