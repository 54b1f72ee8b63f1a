/*
 * Sends framed messages over a loopback connection and checks where the size limit falls and how a
 * reader reports a stream that stops short. A frame is a four-byte little-endian length and then
 * the body. Writers and reader share one limit of 16,777,216 bytes.
 */
#include "proto/src/framing.h"
#include "tests/quic/pair.h"

namespace qn::test {
namespace {

using namespace proto::framing;
using Framing = Pair;

// Six bytes stand before its data.
HostToViewer message_of_size(std::size_t size) {
    // Below 6 the unsigned subtraction would wrap round to a huge length.
    return {HostToViewer::AudioPacket{1, noise(size - 6)}};
}

TEST_F(Framing, SixteenMebibytesPassAndOneByteMoreDoesNot) {
    // Sealing adds 16 bytes, which count towards the limit: MAX_FRAME_LEN - 15 seals to
    // 16,777,217, one too many, though it passes plain.
    for (auto [size, plain, sealed] :
         {std::tuple{MAX_FRAME_LEN - 16, true, true}, std::tuple{MAX_FRAME_LEN - 15, true, false},
          std::tuple{MAX_FRAME_LEN, true, false}, std::tuple{MAX_FRAME_LEN + 1, false, false}})
        EXPECT_EQ(std::pair(fits_plain(message_of_size(size)), fits_sealed(message_of_size(size))),
                  std::pair(plain, sealed))
            << size;
    connect();
    SessionCipher sealer(Secret{}), opener(Secret{});
    EXPECT_EQ(error_of(await(write_msg(at_client->send, message_of_size(MAX_FRAME_LEN + 1)))),
              "message too large: 16777217 bytes");

    // Takes the same stream as the refused message, so it reads back only if that refusal wrote
    // nothing.
    auto plain = message_of_size(MAX_FRAME_LEN);
    must(await(write_msg(at_client->send, plain)));
    EXPECT_TRUE(proto::encode(must(await(read_msg<HostToViewer>(at_server->recv))).value()) == proto::encode(plain));

    auto sealed = message_of_size(MAX_FRAME_LEN - 16);
    must(await(write_sealed(at_client->send, sealer, sealed)));
    auto opened = must(await(read_sealed<HostToViewer>(at_server->recv, opener))).value().message.value();
    EXPECT_TRUE(proto::encode(opened) == proto::encode(sealed));
    EXPECT_EQ(error_of(await(write_sealed(at_client->send, sealer, message_of_size(MAX_FRAME_LEN - 15)))),
              "message too large: 16777217 bytes");
}

TEST_F(Framing, AStreamThatEndsEarlyOrHoldsNoMessage) {
    connect();
    using Case = std::pair<const char*, const char*>;
    // The length 02 00 00 00 is 2, so 06 EE is a whole body and 06 alone is cut short. An end
    // inside the length counts as a plain end.
    for (auto [bytes, outcome] : {
             Case{"", "end"},
             Case{"01 00 00", "end"},
             Case{"02 00 00 00 06 EE", "message"},
             Case{"02 00 00 00 06", "read message body: stream finished early (1 bytes read)"},
             Case{"00 00 00 00", "decode message: Hit the end of buffer, expected more data"},
             Case{"01 00 00 01", "message too large: 16777217 bytes"},
         }) {
        open_stream();
        must(await(at_client->send.write_all(hex(bytes))));
        // Ends the stream, without which the short cases would wait for more bytes.
        at_client.reset();
        auto read = await(read_msg<ViewerToHost>(at_server->recv));
        EXPECT_EQ(!read ? read.error().text() : *read ? "message" : "end", outcome) << bytes;
    }
}

} // namespace
} // namespace qn::test
