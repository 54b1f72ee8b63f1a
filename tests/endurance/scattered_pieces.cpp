#include "tests/endurance/scattered_pieces.h"

#include <algorithm>

namespace qn::test {

namespace {

// RFC 9000, sections 16 and 19.
constexpr std::uint8_t padding_frame = 0x00, ping_frame = 0x01, crypto_frame = 0x06;
constexpr std::uint8_t stream_frame_with_offset_and_length = 0x0E;
// The first byte of a ClientHello, so that a piece that arrives in order starts a handshake message.
constexpr std::uint8_t piece_byte = 0x01;

class FrameWriter {
public:
    explicit FrameWriter(std::span<std::uint8_t> out) : out_(out) {}

    bool piece(std::optional<std::int64_t> stream, std::uint64_t offset) {
        Bytes frame;
        if (stream) {
            frame.push_back(stream_frame_with_offset_and_length);
            varint(frame, static_cast<std::uint64_t>(*stream));
        } else {
            frame.push_back(crypto_frame);
        }
        varint(frame, offset);
        varint(frame, 1);
        frame.push_back(piece_byte);
        if (frame.size() > out_.size() - used_)
            return false;
        std::ranges::copy(frame, out_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ += frame.size();
        return true;
    }

    void ping() {
        if (used_ < out_.size())
            out_[used_++] = ping_frame;
    }

    bool empty() const { return used_ == 0; }

    void pad() { std::fill(out_.begin() + static_cast<std::ptrdiff_t>(used_), out_.end(), padding_frame); }

private:
    static void varint(Bytes& out, std::uint64_t value) {
        if (value < (1U << 6))
            return out.push_back(static_cast<std::uint8_t>(value));
        if (value < (1U << 14))
            return append(out,
                          std::array{static_cast<std::uint8_t>(0x40 | value >> 8), static_cast<std::uint8_t>(value)});
        for (int shift : {24, 16, 8, 0})
            out.push_back(static_cast<std::uint8_t>((shift == 24 ? 0x80 : 0) | (value >> shift & 0xFF)));
    }

    std::span<std::uint8_t> out_;
    std::size_t used_ = 0;
};

} // namespace

Scatter widest_handshake_scatter(std::uint64_t first) {
    return {.first = first, .stride = (handshake_reach - first) / most_gaps_kept, .count = most_gaps_kept};
}

ScatteredPieces::ScatteredPieces(std::vector<Scatter> plan) : plan_(std::move(plan)), written_(plan_.size()) {
    for (const auto& scatter : plan_)
        left_ += scatter.count;
}

void ScatteredPieces::write(std::span<std::uint8_t> payload) {
    FrameWriter out(payload);
    for (; !done(); next_ = (next_ + 1) % plan_.size()) {
        const auto& scatter = plan_[next_];
        auto& written = written_[next_];
        if (written == scatter.count)
            continue;
        if (!out.piece(scatter.stream, scatter.first + written * scatter.stride))
            break;
        ++written;
        --left_;
    }
    if (out.empty())
        out.ping();
    out.pad();
}

} // namespace qn::test
