#include "client/src/h264.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qn::h264 {

namespace {

enum UnitType : std::uint8_t { IdrSlice = 5, SequenceParameters = 7, PictureParameters = 8, Delimiter = 9 };

constexpr std::array<std::uint8_t, 4> start_code{0, 0, 0, 1};
constexpr std::size_t length_bytes = 4;
constexpr std::size_t parameter_room_bytes = 64;

/// Removes and gives what lies before the next start code, and removes that code too.
ByteView pop_until_start_code(ByteView& stream) {
    // Searches for the 01, which is rarer than the zeros before it.
    auto text = text_of(stream);
    auto one = text.find('\1', 2);
    while (one != text.npos && (text[one - 1] != 0 || text[one - 2] != 0))
        one = text.find('\1', one + 1);
    if (one == text.npos)
        return std::exchange(stream, {});
    return std::exchange(stream, stream.subspan(one + 1)).first(one - 2);
}

ByteView without_trailing_zeros(ByteView unit) {
    while (!unit.empty() && unit.back() == 0)
        unit = unit.first(unit.size() - 1);
    return unit;
}

void append_with_length(Bytes& data, ByteView unit) {
    for (int shift : {24, 16, 8, 0})
        data.push_back(unit.size() >> shift);
    append(data, unit);
}

/// Removes and gives the first unit of data that holds at least a length.
ByteView pop_unit(ByteView& data) {
    std::size_t length = 0;
    for (auto byte : data.first(length_bytes))
        length = length << 8 | byte;
    auto unit = data.subspan(length_bytes, std::min(length, data.size() - length_bytes));
    data = data.subspan(length_bytes + unit.size());
    return unit;
}

} // namespace

Split split_annexb(ByteView stream) {
    Split split;
    pop_until_start_code(stream);
    while (!stream.empty()) {
        auto unit = without_trailing_zeros(pop_until_start_code(stream));
        if (unit.empty())
            continue;
        switch (unit[0] & 0x1F) {
        case SequenceParameters:
        case PictureParameters: split.parameter_sets.push_back(to_bytes(unit)); break;
        case Delimiter: break;
        case IdrSlice: split.keyframe = true; [[fallthrough]];
        default: append_with_length(split.data, unit);
        }
    }
    return split;
}

Bytes join_annexb(std::span<const Bytes> parameter_sets, ByteView data) {
    Bytes stream;
    stream.reserve(data.size() + parameter_room_bytes);
    auto add = [&](ByteView unit) {
        append(stream, start_code);
        append(stream, unit);
    };
    std::ranges::for_each(parameter_sets, add);
    while (data.size() >= length_bytes)
        add(pop_unit(data));
    return stream;
}

} // namespace qn::h264
