#include <filesystem>

#include "client/src/host/incoming_files.h"
#include "tests/files/disk.h"
#include "tests/files/messages.h"

namespace qn::test {
namespace {

using host::IncomingFileMsg;

struct Waiting {
    const char* kind;
    IncomingFileMsg message;
};

// The writer's queue takes nothing, so the thread waits to acknowledge the file's start, while what the viewer sends
// next waits for it.
TEST(IncomingFiles, WaitWithinABoundInBytesWhileTheThreadCannotAnswer) {
    TempFolder folder;
    auto app = std::make_shared<HostRecorder>();
    app->incoming_folder.exchange(folder.text());
    for (const auto& [kind, message] :
         {Waiting{"a start's long name", {IncomingFileMsg::Start{folder.text(), {2, std::string(15 * MiB, 'n'), 1}}}},
          Waiting{"a large chunk", {IncomingFileMsg::Chunk{1, 0, Bytes(15 * MiB)}}}}) {
        auto unanswered = make_channel<HostToViewer>(0);
        host::IncomingFilesLink link{app, std::move(unanswered.tx), [] { return true; }, std::make_shared<Event>()};
        block_on(host::consider_file_offer(link, true, {1, "a", GiB, 0, 1}));
        block_on(host::forward_incoming_file(link, message));
        EXPECT_FALSE(link.files_tx.offer(message)) << kind;
        EXPECT_FALSE(link.files_tx.offer({IncomingFileMsg::Finish{1}})) << kind;
    }
    // Once its session has gone, the thread deletes what it was writing.
    EXPECT_TRUE(eventually([&] { return std::filesystem::is_empty(folder.path()); }));
}

} // namespace
} // namespace qn::test
