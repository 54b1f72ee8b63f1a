/*
 * Makes one thread fail to start by way of the process's default stack size, and checks that the
 * next file offered over the same link is still accepted.
 */
#include <pthread.h>

#include "client/src/host/incoming_files.h"
#include "tests/files/messages.h"

namespace qn::test {
namespace {

TEST(IncomingFiles, AThreadThatCannotStartRefusesOnlyThatFile) {
    TempFolder folder;
    auto app = std::make_shared<HostRecorder>();
    app->incoming_folder.exchange(folder.text());
    auto out = make_channel<HostToViewer>();
    host::IncomingFilesLink link{app, std::move(out.tx), [] { return true; }, std::make_shared<Event>()};

    pthread_attr_t usual, impossible;
    pthread_getattr_default_np(&usual);
    pthread_attr_init(&impossible);
    // No system can reserve a stack of 1 PiB, so threads with default attributes fail to start.
    pthread_attr_setstacksize(&impossible, std::size_t{1} << 50);
    pthread_setattr_default_np(&impossible);
    block_on(host::consider_file_offer(link, true, {1, "a", 1, 0, 1}));
    // The default holds for the whole process, so it must be restored before the next offer.
    pthread_setattr_default_np(&usual);
    EXPECT_EQ(next<HostToViewer::FileRefused>(out.rx), "1 5 El otro equipo no ha podido guardar el archivo");

    block_on(host::consider_file_offer(link, true, {2, "a", 1, 0, 1}));
    EXPECT_EQ(next<HostToViewer::FileAck>(out.rx), "2 0");
}

} // namespace
} // namespace qn::test
