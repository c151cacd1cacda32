// The records of a replay journal (what follows its save game body) played through the packet
// player with the running game's packet classes. Delivery is held back, so that only the reading
// is under test; a journal must run to its end in one late enough update.
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message_mgr.h"
#include "fuzz/fuzz_game_mgr.h"
#include "fuzz/fuzz_support.h"
#include "net/game/game_packet.h"
#include "net/game/oru_network_mgr.h"
#include "net/game/packet_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    static const bool started = FzStartGame(FzScratchFolder() + "/game");
    FzCheck(started && gOruNetworkMgr, "the game starts");
    KvBinaryReader in(data, size, "journal");
    KvPacketPlayer player(&in, [](uint16_t classId) { return gOruNetworkMgr->CreatePacket(classId); });
    KvGameMessageMgr* messages = gKvGameMessageMgr;
    gKvGameMessageMgr = nullptr;
    player.Start(0.0f);
    const bool ended = player.Update(0.0f) || player.Update(3.0e38f);
    gKvGameMessageMgr = messages;
    FzCheck(ended || player.GetState() != KvPacketPlayer::kPlaying, "a journal runs to its end");
    return 0;
}
