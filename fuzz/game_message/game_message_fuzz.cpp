// A game message from a peer. The first byte chooses the entry point: even reads a network
// packet (recipients and body) from the slot it names, odd a body alone. A message read whole
// is written and read back to the same value (see fuzz_values.h for why not the same bytes).
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    FzObjectFactory factory;

    const bool packet = (data[0] & 1) == 0;
    const auto sender = static_cast<int8_t>(data[0] >> 1);
    KvBinaryReader in(data + 1, size - 1, "fuzz peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    bool whole;
    if (packet) {
        whole = message->ReadPacket(in, sender);
        FzCheck(!whole || (message->IsFromNetwork() && message->GetSender() == sender),
                "a packet message names the peer's slot");
    } else {
        message->Read(in);
        whole = in.Ok();
    }
    if (whole) {
        KvBinaryWriter out;
        packet ? message->WritePacket(out) : message->Write(out);
        KvBinaryReader back(out.Data(), out.Size(), "written message");
        KvGameMessage* again = KvGameMessage::Alloc();
        if (packet) {
            FzCheck(again->ReadPacket(back, sender), "a written packet reads back");
        } else {
            again->Read(back);
        }
        FzCheck(back.Ok() && back.AtEnd(), "a written message reads back whole");
        if (!packet) {
            // Recipients travel in packets only.
            again->SetRecipients(message->GetRecipients());
        }
        FzCheck(FzDescribeValue(again) == FzDescribeValue(message), "a message reads back to the same value");
        again->RemoveRef();
    }
    message->RemoveRef();
    return 0;
}
