#include "base/src/thread.h"

#include <pthread.h>

namespace qn::detail {

void name_this_thread(const std::string& name) {
    constexpr std::size_t longest_name = 15;
    pthread_setname_np(pthread_self(), name.substr(0, longest_name).c_str());
}

// The library is linked with -z nodelete.
void keep_library_loaded() {}

} // namespace qn::detail
