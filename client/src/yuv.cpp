#include "client/src/yuv.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "client/src/yuv_rows.h"

namespace qn::yuv {

namespace {

constexpr std::size_t bgra_bytes = 4;
constexpr std::array<std::uint8_t, bgra_bytes> black_bgra{0, 0, 0, 255};
constexpr std::uint8_t black_luma = 16, no_colour = 128;

/// Neighbouring columns, or rows, of a picture.
struct Run {
    std::size_t start = 0, length = 0;

    static Run clamped(std::int64_t start, std::int64_t end, std::int64_t limit) {
        auto first = std::clamp<std::int64_t>(start, 0, limit);
        return {std::size_t(first), std::size_t(std::clamp<std::int64_t>(end - start, 0, limit - first))};
    }

    std::size_t end() const { return start + length; }
    bool contains(std::size_t index) const { return index >= start && index < end(); }

    /// Widened to whole chroma blocks.
    Run blocks() const { return {start - start % 2, length + start % 2 + end() % 2}; }

    bool operator==(const Run&) const = default;
};

/// How the source lies on the destination in one direction.
struct Axis {
    Run from, to;

    /// The source position under the centre of a destination pixel. Outside `to`, that of the nearest pixel inside.
    std::size_t sample(std::size_t position) const {
        auto offset = std::clamp(position, to.start, to.end() - 1) - to.start;
        return from.start + (2 * offset + 1) * from.length / (2 * to.length);
    }

    std::vector<std::uint32_t> samples(Run positions) const {
        std::vector<std::uint32_t> table(positions.length);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = sample(positions.start + i);
        return table;
    }
};

struct Mapping {
    Axis columns, rows;
};

bool holds_pixels(const Source& source, std::size_t pixel_bytes) {
    auto [width, height] = source.size;
    auto row_bytes = width * pixel_bytes;
    return height > 0 && source.bytes.size() >= row_bytes &&
           source.bytes.size() - row_bytes >= (height - 1) * source.pitch;
}

/// All runs are empty when there is nothing to show.
Mapping map(const Source& source, std::size_t pixel_bytes, Rect from, Size size, Rect to) {
    Axis columns{Run::clamped(from.left, from.right, source.size.width), Run::clamped(to.left, to.right, size.width)};
    Axis rows{Run::clamped(from.top, from.bottom, source.size.height), Run::clamped(to.top, to.bottom, size.height)};
    bool empty = std::min({columns.from.length, columns.to.length, rows.from.length, rows.to.length}) == 0;
    return empty || !holds_pixels(source, pixel_bytes) ? Mapping{} : Mapping{columns, rows};
}

void gather(const std::uint8_t* row, std::span<const std::uint32_t> columns, std::uint8_t* out) {
    for (auto column : columns) {
        std::memcpy(out, row + column * bgra_bytes, bgra_bytes);
        out += bgra_bytes;
    }
}

/// Calls `paint(first, count)` for each stretch of pixels that the mapping leaves out.
void paint_bars(Size size, const Mapping& mapping, auto paint) {
    std::size_t next = 0;
    for (auto y = mapping.rows.to.start; y < mapping.rows.to.end(); ++y) {
        auto first_shown = y * size.width + mapping.columns.to.start;
        paint(next, first_shown - next);
        next = first_shown + mapping.columns.to.length;
    }
    paint(next, std::size_t{size.width} * size.height - next);
}

/// Fills the destination a row of chroma blocks at a time. A block that the edge of the rectangle cuts repeats the
/// pixels inside, which leaves their mean as it is.
class Nv12Writer {
public:
    Nv12Writer(const Source& source, const Mapping& mapping, Size size, Bytes& picture)
        : source_(source), columns_(mapping.columns), rows_(mapping.rows), size_(size), picture_(picture) {
        if (columns_.from.length != blocks_.length || columns_.to != blocks_) {
            table_ = columns_.samples(blocks_);
            sampled_.fill(Bytes(blocks_.length * bgra_bytes));
        }
    }

    void write_rows(std::size_t y) {
        auto* luma = picture_.data() + y * size_.width + blocks_.start;
        auto chroma_at = (size_.height + y / 2) * size_.width + blocks_.start;
        if (columns_.to == blocks_ && rows_.to.contains(y) && rows_.to.contains(y + 1)) {
            run_to_nv12({pixels(y), pixels(y + 1), luma, luma + size_.width, &picture_[chroma_at]}, blocks_.length);
            return;
        }
        spare_.resize(3 * blocks_.length);
        std::array out{&spare_[0], &spare_[blocks_.length], &spare_[2 * blocks_.length]};
        run_to_nv12({pixels(y), pixels(y + 1), out[0], out[1], out[2]}, blocks_.length);
        for (std::size_t i : {0, 1})
            if (rows_.to.contains(y + i))
                std::copy_n(out[i] + columns_.to.start % 2, columns_.to.length,
                            &picture_[(y + i) * size_.width + columns_.to.start]);
        if (chroma_at < picture_.size())
            std::copy_n(out[2], std::min({blocks_.length, size_.width - blocks_.start, picture_.size() - chroma_at}),
                        &picture_[chroma_at]);
    }

private:
    const std::uint8_t* pixels(std::size_t y) {
        const auto* row = &source_.bytes[rows_.sample(y) * source_.pitch];
        if (table_.empty())
            return row + columns_.from.start * bgra_bytes;
        gather(row, table_, sampled_[y % 2].data());
        return sampled_[y % 2].data();
    }

    const Source& source_;
    Axis columns_, rows_;
    Size size_;
    Bytes& picture_;
    Run blocks_ = columns_.to.blocks();
    std::vector<std::uint32_t> table_; ///< empty when the source's rows serve as they are
    std::array<Bytes, 2> sampled_;
    Bytes spare_;
};

/// Gives the destination's rows. To scale one, it converts the source's row and picks pixels from that.
class Nv12Reader {
public:
    Nv12Reader(const Source& source, const Axis& columns) : source_(source), blocks_(columns.from.blocks()) {
        if (columns.to.length != blocks_.length || columns.from != blocks_) {
            table_ = columns.samples(columns.to);
            converted_.resize(blocks_.end() * bgra_bytes);
        }
    }

    void read_row(std::size_t y, std::uint8_t* out) {
        const auto *luma = run_in_row(y, padded_[0]), *chroma = run_in_row(source_.size.height + y / 2, padded_[1]);
        run_to_bgra({luma, chroma, table_.empty() ? out : &converted_[blocks_.start * bgra_bytes]}, blocks_.length);
        gather(converted_.data(), table_, out);
    }

private:
    const std::uint8_t* run_in_row(std::size_t row, Bytes& padded) const {
        auto row_bytes = source_.bytes.subspan(std::min(row * source_.pitch, source_.bytes.size()));
        auto present = std::min(row_bytes.size(), std::max<std::size_t>(source_.pitch, source_.size.width));
        if (present >= blocks_.end())
            return &row_bytes[blocks_.start];
        padded = to_bytes(row_bytes.first(present));
        padded.resize(blocks_.end(), no_colour);
        return &padded[blocks_.start];
    }

    const Source& source_;
    Run blocks_;
    std::vector<std::uint32_t> table_; ///< empty when a converted row is the destination's row
    Bytes converted_;
    std::array<Bytes, 2> padded_;
};

} // namespace

void bgra_to_nv12(const Source& source, Rect from, Size size, Rect to, Bytes& scratch) {
    auto mapping = map(source, bgra_bytes, from, size, to);
    auto luma_bytes = std::size_t{size.width} * size.height;
    scratch.resize(luma_bytes * 3 / 2);
    if (mapping.columns.to.length * mapping.rows.to.length < luma_bytes)
        std::fill(std::fill_n(scratch.begin(), luma_bytes, black_luma), scratch.end(), no_colour);

    Nv12Writer writer(source, mapping, size, scratch);
    for (auto y = mapping.rows.to.blocks().start; y < mapping.rows.to.end(); y += 2)
        writer.write_rows(y);
}

void nv12_to_bgra(const Source& source, Rect from, Size size, Rect to, Bytes& scratch) {
    auto mapping = map(source, 1, from, size, to);
    scratch.resize(std::size_t{size.width} * size.height * bgra_bytes);
    paint_bars(size, mapping, [pixels = scratch.data()](std::size_t first, std::size_t count) {
        for (auto i = first; i < first + count; ++i)
            std::memcpy(pixels + i * bgra_bytes, black_bgra.data(), bgra_bytes);
    });

    Nv12Reader reader(source, mapping.columns);
    for (auto y = mapping.rows.to.start; y < mapping.rows.to.end(); ++y)
        reader.read_row(mapping.rows.sample(y), &scratch[(y * size.width + mapping.columns.to.start) * bgra_bytes]);
}

} // namespace qn::yuv
