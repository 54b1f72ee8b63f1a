#include "proto/src/encoding.h"

#include "base/src/text.h"

namespace qn::proto {

template <class Output>
void BasicEncoder<Output>::put(std::uint64_t value) {
    for (; value >= 0x80; value >>= 7)
        out_.push_back(static_cast<std::uint8_t>(value | 0x80));
    out_.push_back(static_cast<std::uint8_t>(value));
}

template <class Output>
void BasicEncoder<Output>::put_counted(ByteView bytes) {
    // With room for the fields and the tag that may follow, a large payload is copied only once.
    constexpr std::size_t spare_bytes = 64;
    if constexpr (std::is_same_v<Output, Bytes>)
        if (auto needed = out_.size() + bytes.size() + spare_bytes; needed > out_.capacity())
            out_.reserve(std::max(needed, 2 * out_.capacity()));
    put(std::uint64_t{bytes.size()});
    append(out_, bytes);
}

template class BasicEncoder<Bytes>;
template class BasicEncoder<SizeOnly>;

bool Decoder::get(std::string& text) {
    auto bytes = take_counted();
    if (!bytes || (!bytes->empty() && !spend(bytes->size(), 1)))
        return false;
    if (find_utf8_error(text_of(*bytes)))
        return refuse("Tried to parse invalid utf-8");
    text = text_of(*bytes);
    return true;
}

bool Decoder::get(Bytes& bytes) {
    auto taken = take_counted();
    if (!taken || (!taken->empty() && !spend(taken->size(), 1)))
        return false;
    bytes = to_bytes(*taken);
    return true;
}

std::optional<std::uint64_t> Decoder::varint(int bits) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        std::uint8_t byte = 0;
        if (!get(byte))
            return std::nullopt;
        if (bits - shift < 7 && byte >> (bits - shift) != 0) {
            refuse("Found a varint that didn't terminate");
            return std::nullopt;
        }
        value |= std::uint64_t{byte & 0x7FU} << shift;
        if (byte < 0x80)
            return value;
    }
}

std::optional<ByteView> Decoder::take(std::uint64_t size) {
    if (size > rest_.size()) {
        refuse(end_of_input);
        return std::nullopt;
    }
    return std::exchange(rest_, rest_.subspan(size)).first(size);
}

std::optional<ByteView> Decoder::take_counted() {
    std::uint64_t size = 0;
    return get(size) ? take(size) : std::nullopt;
}

bool Decoder::get_raw(std::span<std::uint8_t> out) {
    auto bytes = take(out.size());
    if (bytes)
        std::ranges::copy(*bytes, out.begin());
    return bytes.has_value();
}

bool Decoder::get_flag(bool& value, const char* complaint) {
    std::uint8_t byte = 0;
    if (!get(byte))
        return false;
    value = byte == 1;
    return byte <= 1 || refuse(complaint);
}

bool Decoder::get_index(std::uint32_t& index, std::uint32_t last) {
    return get(index) && (index <= last || refuse("Found a variant that this version doesn't know"));
}

bool Decoder::spend(std::uint64_t count, std::size_t size) {
    if (memory_left_ < allocation_overhead_bytes || count > (memory_left_ - allocation_overhead_bytes) / size)
        return refuse("Found a message that would take too much memory");
    memory_left_ -= allocation_overhead_bytes + count * size;
    return true;
}

bool Decoder::refuse(const char* complaint) {
    error_ = complaint;
    return false;
}

} // namespace qn::proto
