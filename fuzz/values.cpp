// Lifting every kind of value that an app passes in a buffer. What lifts must lower to the very same bytes.
#include "client/src/ffi/values.h"

#include "client/src/net/server_info.h"
#include "fuzz/target.h"
#include "proto/src/records.h"
#include "proto/src/wiping.h"

namespace qn::fuzz {

namespace {

template <class T>
void try_as(ByteView input) {
    auto value = ffi::lift_value<T>(input);
    if (!value)
        return;
    Bytes lowered;
    ffi::lower_value(*value, [&](ByteView piece) { append(lowered, piece); });
    require(text_of(lowered) == text_of(input));
}

} // namespace

void try_input(ByteView input) {
    try_as<InputEvent>(input);
    try_as<VideoFrame>(input);
    try_as<ServerInfo>(input);
    try_as<std::optional<std::string>>(input);
    try_as<std::vector<Bytes>>(input);
    try_as<SecretBytes>(input);
    try_as<std::vector<DisplayInfo>>(input);
    try_as<std::vector<Resolution>>(input);
    try_as<std::vector<VideoCodec>>(input);
    try_as<std::vector<float>>(input);
    try_as<std::vector<std::string>>(input);
}

} // namespace qn::fuzz
