// Game messages from peers, handed to the handlers of the real managers of a running dedicated
// server (fresh for each input). The input is a run of up to eight messages, one frame after
// each: u16 id (taken modulo 516, so every id the game knows and a few past them), u8 sender
// slot, u8 form, then the parameters. Form bit 0 clear: u8 count and that many typed values, each
// a u8 type and its value (u8 length and text for a string); set: the parameters as a packet
// carries them (u16 class id and body each), made by the game's class factory. Every message is
// marked as from the network and addressed to every slot. Beside the server's managers a
// client's sound manager runs on the loopback device, as a player's game has it (a dedicated
// server keeps sound off), so that the shot messages and the voice lines reach its handlers too.
// Nothing is written back, so there is no round trip; the sanitizers and the game's own checks
// watch the handlers.
#include <string>

#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "fuzz/fuzz_game.h"
#include "fuzz/fuzz_support.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"

namespace {

constexpr uint16_t kFzPeerIds = 516;
constexpr int kFzPeerMaxMessages = 8;
constexpr uint8_t kFzPeerMaxParams = 8;

void FzPeerAddTyped(KvGameMessage* message, KvBinaryReader& in) {
    const uint8_t count = static_cast<uint8_t>(in.ReadU8() % (kFzPeerMaxParams + 1));
    for (uint8_t i = 0; i < count && in.Ok(); ++i) {
        switch (in.ReadU8() % 11) {
        case 0:
            message->AddBool(in.ReadU8() != 0);
            break;
        case 1:
            message->AddUChar(in.ReadU8());
            break;
        case 2:
            message->AddChar(in.ReadI8());
            break;
        case 3:
            message->AddUShort(in.ReadU16());
            break;
        case 4:
            message->AddInt(in.ReadI32());
            break;
        case 5:
            message->AddUInt(in.ReadU32());
            break;
        case 6:
            message->AddLong(in.ReadI32());
            break;
        case 7:
            message->AddULong(in.ReadU32());
            break;
        case 8:
            message->AddFloat(in.ReadF32());
            break;
        case 9: {
            const uint8_t length = in.ReadU8();
            const uint8_t* bytes = in.ReadView(length);
            const std::string text = bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : "";
            message->AddStr(text.c_str());
            break;
        }
        default:
            // A parameter the handler did not ask for: none at all is a case of its own.
            break;
        }
    }
}

// A player's sound manager on the loopback device, its handlers registered with the game's
// message manager; gone, and the device closed, before the game.
class FzClientSound {
public:
    FzClientSound() {
        KvSoundMgrPC::Instance().UseLoopbackDevice(22050);
        mSound.BuildVoiceBanks();
        mSound.CreateDevice();
        FzCheck(mSound.RegisterHandlers() == 0, "the client's sound handlers");
    }
    ~FzClientSound() {
        mSound.Shutdown();
        mSound.ReleaseDevice(false);
        KvSoundMgrPC::Instance().UseLoopbackDevice(0);
    }
    FzClientSound(const FzClientSound&) = delete;
    FzClientSound& operator=(const FzClientSound&) = delete;

private:
    OruSoundMgr mSound;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzGame game;
    if (!game.IsStarted() || !gKvGameMessageMgr) {
        return 0;
    }
    FzClientSound clientSound;
    KvBinaryReader in(data, size, "fuzz peer");
    for (int i = 0; i < kFzPeerMaxMessages && in.Ok() && !in.AtEnd(); ++i) {
        const uint16_t id = static_cast<uint16_t>(in.ReadU16() % kFzPeerIds);
        const auto sender = static_cast<int8_t>(in.ReadU8());
        const uint8_t form = in.ReadU8();
        if (!in.Ok()) {
            break;
        }
        KvGameMessage* message = KvGameMessage::Create(id);
        if ((form & 1) == 0) {
            FzPeerAddTyped(message, in);
        } else {
            message->ReadParams(in);
        }
        // A packet that does not read whole is dropped by the network before any handler.
        if (!in.Ok()) {
            message->RemoveRef();
            break;
        }
        message->SetSender(sender);
        message->SetFromNetwork(true);
        message->SetRecipients(~uint64_t{0});
        gKvGameMessageMgr->Send(message, 0);
        message->RemoveRef();
        game.Frame();
    }
    return 0;
}
