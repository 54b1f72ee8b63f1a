/*
 * Reads a file in batches on the blocking pool and hands out its chunks one at a time: next()
 * empties the current batch while a job reads the following one and posts it through a channel of
 * its own.
 */
#include "client/src/files/chunk_reader.h"

#include "client/src/files/pool_owned.h"
#include "client/src/files/transfer.h"

namespace qn::files {

namespace {
constexpr std::uint64_t bytes_per_job = 8 * chunk_bytes;
}

ChunkReader::ChunkReader(File file, std::uint64_t size) : file_(pool_owned(std::move(file))), unread_(size) {}

Task<Result<Bytes>> ChunkReader::next() {
    if (!coming_)
        read_ahead();
    if (ready_.empty()) {
        auto chunks = co_await coming_->recv();
        if (!chunks)
            co_return fail("the read did not finish");
        ready_ = *std::move(chunks);
        // Started only after the previous batch has arrived, so no two jobs move the shared file
        // position at once.
        if (unread_ > 0)
            read_ahead();
    }
    auto chunk = std::move(ready_.front());
    ready_.pop_front();
    co_return chunk;
}

void ChunkReader::read_ahead() {
    auto length = std::min(unread_, bytes_per_job);
    unread_ -= length;
    auto done = make_channel<Chunks>();
    coming_ = std::move(done.rx);
    spawn_blocking([file = file_, length, tx = std::move(done.tx)] {
        Chunks chunks;
        for (std::uint64_t offset = 0; offset < length; offset += chunk_bytes)
            chunks.push_back(file->read_exactly(std::min<std::uint64_t>(length - offset, chunk_bytes)));
        tx.post(std::move(chunks));
    });
}

} // namespace qn::files
