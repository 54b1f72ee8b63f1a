// Hands a task the chunks of a file. The blocking pool reads the next few while the task sends the last few,
// so that the task seldom waits for the disk or for another thread.
#pragma once

#include "base/src/channel.h"
#include "client/src/files/file_system.h"

namespace qn::files {

class ChunkReader {
public:
    /// For the first `size` bytes. Nothing is read until a chunk is asked for.
    ChunkReader(File file, std::uint64_t size);

    /// Not to be called again after the last chunk, or after a failure.
    Task<Result<Bytes>> next();

private:
    using Chunks = std::deque<Result<Bytes>>;

    void read_ahead();

    std::shared_ptr<File> file_;
    std::uint64_t unread_;
    Chunks ready_;
    std::optional<qn::Receiver<Chunks>> coming_;
};

} // namespace qn::files
