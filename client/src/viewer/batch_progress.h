// Tells the app how far a batch has come: at each file's start and end, and at most ten times a second between them.
// It belongs to the task that runs the batch.
#pragma once

#include "base/src/clock.h"
#include "client/src/delegates.h"

namespace qn::viewer {

class BatchProgress {
public:
    using Callback = decltype(&ViewerDelegate::on_files_progress);

    BatchProgress(ViewerDelegate& delegate, Callback callback, std::uint32_t count)
        : delegate_(delegate), callback_(callback), count_(count) {}

    /// Counts a file as `size` bytes of the total, in place of the `earlier` ones.
    void expect(std::uint64_t size, std::uint64_t earlier = 0) { total_ += size - earlier; }

    void file_started(std::string_view name) {
        name_ = name;
        report(0);
    }

    void file_reached(std::uint64_t bytes) {
        if (Clock::now() - last_report_ >= report_interval)
            report(bytes);
    }

    void file_saved(std::uint64_t size) {
        report(size);
        done_ += size;
        ++saved_;
    }

    /// Also the index of the current file, since a batch ends at its first failure.
    std::uint32_t saved() const { return saved_; }
    std::uint32_t count() const { return count_; }

private:
    static constexpr auto report_interval = 100ms;

    void report(std::uint64_t bytes) {
        last_report_ = Clock::now();
        (delegate_.*callback_)(name_, saved_, count_, done_ + bytes, total_);
    }

    ViewerDelegate& delegate_;
    Callback callback_;
    std::string name_;
    std::uint32_t count_, saved_ = 0;
    std::uint64_t total_ = 0, done_ = 0;
    Instant last_report_;
};

} // namespace qn::viewer
