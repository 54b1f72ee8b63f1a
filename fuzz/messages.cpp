// The four message decoders. What decodes must encode to bytes that decode to the same again.
#include "fuzz/target.h"
#include "proto/src/encoding.h"
#include "proto/src/server_messages.h"

namespace qn::fuzz {

namespace {

template <class Message>
void try_as(ByteView input) {
    auto message = proto::decode<Message>(input);
    if (!message)
        return;
    // The input may pad its numbers and end in junk, so only the second encoding has to equal the first.
    auto encoded = proto::encode(*message);
    require(encoded.size() <= input.size() && proto::encoded_size(*message) == encoded.size());
    auto again = proto::decode<Message>(encoded);
    require(again && proto::encode(*again) == encoded);
    require(!proto::decode<Message>(ByteView(encoded).first(encoded.size() - 1)));
}

} // namespace

void try_input(ByteView input) {
    try_as<ViewerToHost>(input);
    try_as<HostToViewer>(input);
    try_as<PeerToServer>(input);
    try_as<ServerToPeer>(input);
}

} // namespace qn::fuzz
