// Both colour conversions, with sizes, pitches and rectangles that need not agree with the pixels that are there.
#include <fuzzer/FuzzedDataProvider.h>

#include "client/src/yuv.h"
#include "fuzz/target.h"

namespace qn::fuzz {

namespace {

// Wide enough for a few whole vectors and a rest, and small enough to be quick.
yuv::Size small_size(FuzzedDataProvider& data) {
    return {data.ConsumeIntegralInRange(0U, 100U), data.ConsumeIntegralInRange(0U, 12U)};
}

yuv::Rect any_rect(FuzzedDataProvider& data, yuv::Size size) {
    auto edge = [&] {
        return data.ConsumeBool() ? data.ConsumeIntegral<std::int32_t>() : data.ConsumeIntegral<std::int8_t>();
    };
    return data.ConsumeBool() ? yuv::whole(size) : yuv::Rect{edge(), edge(), edge(), edge()};
}

} // namespace

void try_input(ByteView input) {
    FuzzedDataProvider data(input.data(), input.size());
    auto source_size = small_size(data), size = small_size(data);
    if (data.ConsumeBool())
        source_size = {data.ConsumeIntegral<std::uint32_t>(), data.ConsumeIntegral<std::uint32_t>()};
    auto pitch = data.ConsumeBool() ? data.ConsumeIntegral<std::uint32_t>() : data.ConsumeIntegralInRange(0U, 500U);
    auto from = any_rect(data, source_size), to = any_rect(data, size);
    auto pixels = data.ConsumeRemainingBytes<std::uint8_t>();

    // The scratch picture is reused from frame to frame, so nothing of the last one may show.
    for (auto convert : {yuv::bgra_to_nv12, yuv::nv12_to_bgra}) {
        Bytes fresh;
        convert({pixels, source_size, pitch}, from, size, to, fresh);
        Bytes reused(fresh.size(), 0xA5);
        convert({pixels, source_size, pitch}, from, size, to, reused);
        require(reused == fresh);
    }
}

} // namespace qn::fuzz
