// Saves the files that arrive in chunks, one after another, and remembers which of a batch were saved.
// Everything here blocks, the destructor too. One thread at a time may use it.
#pragma once

#include "client/src/files/partial_file.h"
#include "client/src/files/transfer.h"

namespace qn::files {

/// After a refusal no file is open, and the batch is as it was.
class Receiver {
public:
    template <class T>
    using Outcome = Result<T, Refusal>;

    struct Batch {
        std::string folder;
        std::vector<std::string> names;
    };

    struct Saved {
        std::string name;
        std::optional<Batch> batch; ///< when the file was its last
    };

    /// Aborts the open file. `name` is as the sender gave it; the result is the name chosen for it.
    Outcome<std::string> start_file(const std::string& folder, std::uint32_t id, std::string_view name,
                                    std::uint64_t size, std::uint32_t index, std::uint32_t count);

    /// Now and then gives the total to acknowledge. A late chunk of an earlier file is ignored.
    Outcome<std::optional<std::uint64_t>> write_chunk(std::uint32_t id, std::uint64_t offset, ByteView data);

    Outcome<Saved> finish_file(std::uint32_t id);

    /// The files saved since the batch began, if there are any.
    std::optional<Batch> take_batch();

    void abort() { open_.reset(); }

    bool receiving(std::uint32_t id) const { return open_ && open_->id == id; }

private:
    struct Open {
        PartialFile partial;
        std::uint32_t id;
        std::uint64_t size;
        bool last_of_batch;
        std::uint64_t received = 0, acknowledged = 0;
    };

    std::optional<Open> open_;
    Batch batch_;
    UniqueNames names_;
};

} // namespace qn::files
