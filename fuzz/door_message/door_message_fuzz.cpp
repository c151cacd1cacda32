// A door change (457) from a peer: the first byte names the sender's slot, the rest is a message
// body, whatever id it names, handed to the awareness manager's handler as a 457. Nothing is
// written back, so there is no round trip to check.
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"
#include "simulation/awareness/awareness_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    FzObjectFactory factory;

    KvBinaryReader in(data + 1, size - 1, "fuzz peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    message->Read(in);
    if (in.Ok()) {
        message->SetId(kMsgID_OperateDoor);
        message->SetFromNetwork(true);
        message->SetSender(static_cast<int8_t>(data[0]));
        AwarenessMgr awareness;
        awareness.HandleOperateDoor(message);
        const KvRoomGraph::DoorChange* record = awareness.GetRoomGraph().GetDoorChange(0);
        FzCheck(!record || !record->mPortal, "no door change without a door and a scene");
    }
    message->RemoveRef();
    return 0;
}
