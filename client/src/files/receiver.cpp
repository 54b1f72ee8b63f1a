#include "client/src/files/receiver.h"

namespace qn::files {

namespace {

constexpr std::uint64_t bytes_per_ack = 128 << 10;

std::unexpected<Refusal> incomplete() {
    return std::unexpected(Refusal(TransferRefusal::Incomplete));
}

} // namespace

Receiver::Outcome<std::string> Receiver::start_file(const std::string& folder, std::uint32_t id, std::string_view name,
                                                    std::uint64_t size, std::uint32_t index, std::uint32_t count) {
    abort();
    if (index == 0)
        batch_.names.clear();
    auto partial = PartialFile::create(folder, name, names_);
    if (!partial)
        return std::unexpected(save_error_text(partial.error()));
    return open_.emplace(Open{*std::move(partial), id, size, index + 1 >= count}).partial.name();
}

Receiver::Outcome<std::optional<std::uint64_t>> Receiver::write_chunk(std::uint32_t id, std::uint64_t offset,
                                                                      ByteView data) {
    if (!open_ || open_->id != id)
        return std::nullopt;
    if (offset != open_->received || data.size() > open_->size - offset) {
        abort();
        return incomplete();
    }
    if (auto written = open_->partial.write(data); !written) {
        abort();
        return std::unexpected(save_error_text(written.error()));
    }
    open_->received += data.size();
    if (open_->received - open_->acknowledged < bytes_per_ack)
        return std::nullopt;
    return open_->acknowledged = open_->received;
}

Receiver::Outcome<Receiver::Saved> Receiver::finish_file(std::uint32_t id) {
    auto open = std::move(open_);
    open_.reset();
    if (!open || open->id != id || open->received != open->size)
        return incomplete();
    auto name = open->partial.save();
    if (!name)
        return std::unexpected(save_error_text(name.error()));
    batch_.folder = open->partial.folder();
    batch_.names.push_back(*name);
    return Saved{*name, open->last_of_batch ? take_batch() : std::nullopt};
}

std::optional<Receiver::Batch> Receiver::take_batch() {
    if (batch_.names.empty())
        return std::nullopt;
    return std::exchange(batch_, {});
}

} // namespace qn::files
