/*
 * Drives the receiver directly, as a host would for files sent to it: start a file, write its
 * chunks in order, finish it. Until the finish, the folder holds just a partial file, and the
 * final name is settled only then. Files also belong to batches, by index and count, and the
 * receiver gathers the saved names of the current batch until it is complete or taken.
 */
#include <functional>

#include "client/src/files/receiver.h"
#include "tests/files/disk.h"

namespace qn::test {
namespace {

struct FileReceiver : testing::Test {
    // The file has 0 bytes, so it can be finished without a chunk. A refusal throws in value() and
    // ends the test.
    files::Receiver::Saved save(std::string_view name, std::uint32_t index = 0, std::uint32_t count = 1) {
        receiver.start_file(folder.text(), 1, name, 0, index, count).value();
        return receiver.finish_file(1).value();
    }

    TempFolder folder;
    files::Receiver receiver;
};

TEST_F(FileReceiver, ShowsOnlyAPartialFileUntilAllHasArrivedAndAcknowledgesEvery128KiB) {
    // Five chunks of 64 KiB give acknowledgements at 128 and 256 KiB. The last 64 KiB get none.
    auto data = noise(320 * KiB);
    EXPECT_EQ(receiver.start_file(folder.text(), 7, "../año.bin", data.size(), 0, 1).value(), "año.bin");
    std::vector<std::uint64_t> acks;
    for (std::size_t offset = 0; offset < data.size(); offset += 64 * KiB) {
        // A chunk for an id that is not open is ignored: it gives no acknowledgement, and the
        // content compared at the end is untouched.
        EXPECT_EQ(receiver.write_chunk(6, 0, data).value(), std::nullopt);
        if (auto total = receiver.write_chunk(7, offset, ByteView(data).subspan(offset, 64 * KiB)).value())
            acks.push_back(*total);
    }
    EXPECT_EQ(acks, (std::vector<std::uint64_t>{128 * KiB, 256 * KiB}));
    EXPECT_EQ(names_in(folder.text()), Names{"año.bin.qnpart"});
    EXPECT_EQ(receiver.finish_file(7).value().name, "año.bin");
    EXPECT_EQ(names_in(folder.text()), Names{"año.bin"});
    EXPECT_EQ(content_of(folder.text("año.bin")), data);
}

TEST_F(FileReceiver, PiecesThatDoNotFitLeaveNothing) {
    auto two = bytes_of("ab");
    // Two of three bytes are there each time. The faults are, in order: a chunk that goes back,
    // one that leaves a gap, one that makes 4 bytes, a finish one byte short, and a finish with
    // another id after all has arrived.
    std::function<files::Refusal()> faults[] = {
        [&] { return receiver.write_chunk(1, 0, two.first(1)).error(); },
        [&] { return receiver.write_chunk(1, 3, {}).error(); },
        [&] { return receiver.write_chunk(1, 2, two).error(); },
        [&] { return receiver.finish_file(1).error(); },
        [&] { return receiver.write_chunk(1, 2, two.first(1)), receiver.finish_file(2).error(); },
    };
    for (const auto& fault : faults) {
        ASSERT_TRUE(receiver.start_file(folder.text(), 1, "a", 3, 0, 1) && receiver.write_chunk(1, 0, two));
        EXPECT_EQ(fault().text, "El archivo ha llegado incompleto");
        EXPECT_EQ(names_in(folder.text()), Names{});
        // The fault has already closed the file, so there is nothing left to finish.
        EXPECT_EQ(receiver.finish_file(1).error().code, TransferRefusal::Incomplete);
    }
}

TEST_F(FileReceiver, NeverReplacesWhatAppearsMeanwhile) {
    ASSERT_TRUE(receiver.start_file(folder.text(), 1, "a.txt", 0, 0, 1));
    // Both appear between start and finish. "a.txt" is taken and the partial file reserves "a
    // (1).txt", so number 2 is the first one free.
    put_file(folder, "a.txt", bytes_of("mine"));
    put_file(folder, "a (1).txt.qnpart");
    EXPECT_EQ(receiver.finish_file(1).value().name, "a (2).txt");
    EXPECT_EQ(text_of(content_of(folder.text("a.txt"))), "mine");

    ASSERT_TRUE(receiver.start_file(folder.text(), 1, "b", 0, 0, 1));
    put_file(folder, "b/inside");
    EXPECT_EQ(receiver.finish_file(1).value().name, "b (1)");
}

TEST_F(FileReceiver, ABatchNamesOnlyItsOwnSavedFiles) {
    // Index 0 begins a new batch, so the second call drops the name that the first one left. The
    // batch comes out with its last file, index 1 of 2, and nothing remains to be taken.
    EXPECT_FALSE(save("never reported", 0, 2).batch);
    EXPECT_FALSE(save("a", 0, 2).batch);
    auto batch = save("a", 1, 2).batch.value();
    EXPECT_EQ(batch.folder, folder.text());
    EXPECT_EQ(batch.names, (Names{"a", "a (1)"}));
    EXPECT_FALSE(receiver.take_batch());

    save("b", 0, 3);
    // Neither file gets its one byte: "d" starts while "c" is open, and the abort ends "d". Both
    // partial files go, and the batch still names "b", which was saved before them.
    for (auto* unfinished : {"c", "d"})
        ASSERT_TRUE(receiver.start_file(folder.text(), 2, unfinished, 1, 1, 3));
    receiver.abort();
    EXPECT_EQ(receiver.take_batch().value().names, Names{"b"});
    EXPECT_EQ(names_in(folder.text()), (Names{"a", "a (1)", "b", "never reported"}));
}

TEST_F(FileReceiver, MakesFoldersAndSavesBeyond260Characters) {
    // Ten folders of 34 characters each pass the 260 by themselves. The name has exactly 200
    // bytes, so the " (1)" of the second round goes beyond the limit for names and must be allowed
    // to.
    auto deep = folder.text() + repeated("/carpeta añadida por la aplicación", 10);
    auto name = repeated("é", 98) + ".txt";
    for (const auto& expected : {name, repeated("é", 98) + " (1).txt"}) {
        ASSERT_TRUE(receiver.start_file(deep, 1, name, 0, 0, 1));
        EXPECT_EQ(receiver.finish_file(1).value().name, expected);
    }
    EXPECT_EQ(names_in(deep).size(), 2);
}

TEST_F(FileReceiver, AFolderThatCannotBeMadeIsLoggedAndRefused) {
    LogCapture log;
    // A file stands where the folder should be, then the path is empty, then it contains a zero
    // byte. The refusal has the same general text for all three, and the error itself goes to the
    // log.
    for (const auto& bad : {put_file(folder, "file"), std::string(), folder.text() + '\0' + "x"}) {
        auto refusal = receiver.start_file(bad, 1, "a", 0, 0, 1).error();
        EXPECT_EQ(refusal.code, TransferRefusal::SaveFailed);
        EXPECT_EQ(refusal.text, "El otro equipo no ha podido guardar el archivo");
        log.wait_for("qn_client::files: incoming file error=");
    }
}

} // namespace
} // namespace qn::test
