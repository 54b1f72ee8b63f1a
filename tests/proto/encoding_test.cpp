#include "proto/src/encoding.h"
#include "proto/src/server_messages.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

using proto::decode;
using proto::encode;

template <class Message>
struct Example {
    Message message;
    std::string bytes;
};

// One example for each variant, in the order of their indexes.
template <class Message>
void check_all_variants(std::initializer_list<Example<Message>> examples) {
    EXPECT_EQ(examples.size(), std::variant_size_v<decltype(Message::value)>);
    for (const auto& [message, digits] : examples) {
        auto bytes = hex(digits);
        EXPECT_EQ(encode(message), bytes) << digits;
        EXPECT_EQ(proto::encoded_size(message), bytes.size()) << digits;
        EXPECT_EQ(encode(must(decode<Message>(hex(digits + " EE")))), bytes) << digits;
        for (std::size_t size = 0; size < bytes.size(); ++size)
            EXPECT_EQ(error_of(decode<Message>({bytes.data(), size})), "Hit the end of buffer, expected more data");
    }
    EXPECT_FALSE(decode<Message>(Bytes{static_cast<std::uint8_t>(examples.size()), 0, 0, 0, 0}));
}

Bytes32 filled(std::uint8_t byte) {
    Bytes32 bytes;
    bytes.fill(byte);
    return bytes;
}

const auto ones = filled(0x11), twos = filled(0x22);
const std::string one(64, '1'), two(64, '2');
const SocketAddress home{Ipv4{192, 168, 1, 20}, 4433}, ipv6{Ipv6{0xFE, 0x80}, 9};
const std::string home_hex = " 00 C0A80114 D122 ", ipv6_hex = " 01 FE80" + std::string(28, '0') + " 09 ";

TEST(WireBytes, ViewerToHost) {
    using M = ViewerToHost;
    check_all_variants<M>({
        {{M::Hello{"a", ones, twos, {VideoCodec::Hevc, VideoCodec::H264}}}, "00 01 61" + one + two + "02 00 01"},
        {{M::RequestKeyframe{}}, "01"},
        {{M::Ping{capability_check}}, "02 FF FF FF FF FF FF FF FF FF 01"},
        {{M::Input{{InputEvent::MouseButton{MouseButton::Right, false, 0.5F, 0.25F, 2}}}},
         "03 01 01 00 00 00 00 3F 00 00 80 3E 02"},
        {{M::Clipboard{"ñ"}}, "04 02 C3 B1"},
        {{M::SelectDisplay{300}}, "05 AC 02"},
        {{M::Close{}}, "06"},
        {{M::FileOffer{.id = 1, .name = "a", .size = 2, .index = 3, .count = 4}}, "07 01 01 61 02 03 04"},
        {{M::FileChunk{.id = 1, .offset = 2, .data = {0xFF}}}, "08 01 02 01 FF"},
        {{M::FileEnd{1}}, "09 01"},
        {{M::FileCancel{1}}, "0A 01"},
        {{M::SetResolution{.width = 1, .height = 2}}, "0B 01 02"},
        {{M::Browse{1, "a"}}, "0C 01 01 61"},
        {{M::DownloadRequest{1, "a"}}, "0D 01 01 61"},
        {{M::DownloadAck{.id = 1, .received = 2}}, "0E 01 02"},
        {{M::DownloadCancel{1}}, "0F 01"},
        {{M::SetAudio{true}}, "10 01"},
    });
    EXPECT_EQ(encode(M{M::Input{{InputEvent::Key{4, true}}}}), hex("03 03 04 01"));
    EXPECT_EQ(encode(InputEvent{InputEvent::Scroll{0.5F, 0}}), hex("02 00 00 00 3F 00 00 00 00"));
}

TEST(WireBytes, HostToViewer) {
    using M = HostToViewer;
    check_all_variants<M>({
        {{M::Hello{ones}}, "00" + one},
        {{M::Frame{{7, true, VideoCodec::H264, 2, 3, {{0x67}, {}}, {0xAA}, 9}}},
         "01 07 01 01 02 03 02 01 67 00 01 AA 09"},
        {{M::Pong{128}}, "02 80 01"},
        {{M::Displays{{{1, "a", 2, 3}}, 4}}, "03 01 01 01 61 02 03 04"},
        {{M::ControlAllowed{false}}, "04 00"},
        {{M::Clipboard{"a"}}, "05 01 61"},
        {{M::Close{""}}, "06 00"},
        {{M::FilesAnswer{0, std::nullopt}}, "07 00 00"},
        {{M::FileAck{.id = 1, .received = 2}}, "08 01 02"},
        {{M::FileSaved{1, "a"}}, "09 01 01 61"},
        {{M::FileRefused{1, TransferRefusal{2}, "a"}}, "0A 01 02 01 61"},
        {{M::ResolutionSupport{}}, "0B"},
        {{M::ShareName{"a"}}, "0C 01 61"},
        {{M::DirListing{1, "", {{"a", true, 2, 3}}, "e"}}, "0D 01 00 01 01 61 01 02 03 01 01 65"},
        {{M::DownloadStart{1, "a", 2}}, "0E 01 01 61 02"},
        {{M::DownloadChunk{.id = 1, .offset = 2, .data = {0xFF}}}, "0F 01 02 01 FF"},
        {{M::DownloadEnd{1}}, "10 01"},
        {{M::DownloadRefused{1, TransferRefusal::Incomplete, "a"}}, "11 01 01 06 01 61"},
        {{M::AudioAllowed{}}, "12"},
        {{M::AudioState{true, std::nullopt}}, "13 01 00"},
        {{M::AudioPacket{1, {0xFF}}}, "14 01 01 FF"},
        {{M::Resolutions{1, {{2, 3}}}}, "15 01 01 02 03"},
    });
}

TEST(WireBytes, PeerToServer) {
    using M = PeerToServer;
    check_all_variants<M>({
        {{M::Register{4, "abc", {}}}, "00 04 03 61 62 63 00"},
        {{M::Connect{4, "a", {home, ipv6}}}, "01 04 01 61 02" + home_hex + ipv6_hex},
        {{M::Accept{"a", ones, {home}}}, "02 01 61" + one + "01" + home_hex},
        {{M::Reject{.session_id = "a", .reason = "b"}}, "03 01 61 01 62"},
        {{M::RelayRequest{"abc"}}, "04 03 61 62 63"},
        {{M::RelayJoin{"a", ones}}, "05 01 61" + one},
        {{M::Ping{}}, "06"},
        {{M::Ready{}}, "07"},
        {{M::Wake{4, "abc"}}, "08 04 03 61 62 63"},
    });
}

TEST(WireBytes, ServerToPeer) {
    using M = ServerToPeer;
    check_all_variants<M>({
        {{M::Registered{"a", home}}, "00 01 61" + home_hex},
        {{M::Welcome{ipv6}}, "01" + ipv6_hex},
        {{M::Incoming{"a", "b", SessionMode::Unattended, {}, ones, "c"}}, "02 01 61 01 62 01 00" + one + "01 63"},
        {{M::PeerInfo{.session_id = "a", .cert_sha256 = ones, .secret = twos}}, "03 01 61 00" + one + two + "00"},
        {{M::StartRelay{"a"}}, "04 01 61"},
        {{M::Error{ServerErrorCode::Offline, "x"}}, "05 01 01 78"},
        {{M::Pong{}}, "06"},
        {{M::Wake{{{1, 2, 3, 4, 5, 6}}}}, "07 01 01 02 03 04 05 06"},
        {{M::WakeSent{300}}, "08 AC 02"},
    });
}

TEST(Decoding, VarintsStayWithinTheirWidth) {
    EXPECT_EQ(must(decode<std::uint16_t>(hex("FF FF 03"))), UINT16_MAX);
    EXPECT_EQ(must(decode<std::uint32_t>(hex("FF FF FF FF 0F"))), UINT32_MAX);
    EXPECT_EQ(must(decode<std::uint32_t>(hex("80 00"))), 0U);
    EXPECT_FALSE(decode<std::uint16_t>(hex("FF FF 04")));
    EXPECT_FALSE(decode<std::uint32_t>(hex("FF FF FF FF 10")));
    EXPECT_FALSE(decode<std::uint32_t>(hex("FF FF FF FF 80 00")));
    EXPECT_FALSE(decode<std::uint64_t>(hex("FF FF FF FF FF FF FF FF FF 02")));
}

TEST(Decoding, NamesWhatIsWrong) {
    using Case = std::pair<const char*, const char*>;
    for (auto [bytes, text] : {
             Case{"04 02", "Found a bool that wasn't 0 or 1"},
             Case{"07 00 02", "Found an Option discriminant that wasn't 0 or 1"},
             Case{"05 02 C3 28", "Tried to parse invalid utf-8"},
             Case{"03 FF FF FF FF FF FF FF FF FF 01", "Hit the end of buffer, expected more data"},
             Case{"05 FF FF FF FF FF FF FF FF FF 01", "Hit the end of buffer, expected more data"},
             Case{"0A 01 07 00", "Found a variant that this version doesn't know"},
             Case{"01 00 00 02 00 00 00 00 00", "Found a variant that this version doesn't know"},
         })
        EXPECT_EQ(error_of(decode<HostToViewer>(hex(bytes))), text) << bytes;
    EXPECT_FALSE(decode<ServerToPeer>(hex("05 06 00")));
    EXPECT_FALSE(decode<InputEvent>(hex("01 03 00 00 00 00 00 00 00 00 00 00")));
}

TEST(ServerMessageText, HidesSecretsAndTokens) {
    EXPECT_EQ(format_as({ServerToPeer::Incoming{"s", "u", SessionMode::Attended, {home, ipv6}, ones, "token"}}),
              R"(Incoming { session_id: "s", user_id: "u", mode: Attended, viewer_addrs: [192.168.1.20:4433, )"
              R"([fe80::]:9], secret: <hidden>, session_token: <hidden> })");
    EXPECT_FALSE(format_as({ServerToPeer::PeerInfo{.secret = ones}}).contains("17"));
    EXPECT_EQ(format_as({ServerToPeer::Wake{{{1, 2, 3, 4, 5, 255}}}}), "Wake { macs: [[1, 2, 3, 4, 5, 255]] }");
}

} // namespace
} // namespace qn::test
