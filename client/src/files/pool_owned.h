// Lets a task own what blocks when it is dropped, such as an open file, however the task ends.
#pragma once

#include "base/src/blocking.h"

namespace qn::files {

/// For sharing with jobs of the blocking pool, where the value is also destroyed.
template <class T>
std::shared_ptr<T> pool_owned(T value) {
    auto destroy_on_pool = [](T* owned) {
        run_guarded([last = std::unique_ptr<T>(owned)]() mutable { spawn_blocking([gone = std::move(last)] {}); });
    };
    return {new T(std::move(value)), destroy_on_pool};
}

} // namespace qn::files
