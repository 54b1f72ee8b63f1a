#include <pthread.h>

#include "base/src/utility.h"
#include "client/src/ffi/handle.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

TEST(CallsIntoTheApp, AThreadThatTheAppEndsDoesNotAbortTheProcess) {
    static Inbox<bool> unwound;
    std::thread([]() noexcept {
        ffi::enter_app([] {
            OnExit tell([] { unwound.put(true); });
            pthread_exit(nullptr);
        });
    }).detach();
    unwound.take();
    std::this_thread::sleep_for(50ms); // an abort would come within microseconds, and nothing else can be waited for
}

} // namespace
} // namespace qn::test
