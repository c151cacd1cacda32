// A message the sound manager hears, from a peer: the first byte picks the id (the camera's view
// 105, a named sound 398, the mission's end 212, the observed object 24), the rest is a message
// body handed to the manager's handler on the loopback device, then a few frames run. Nothing is
// written back, so there is no round trip to check.
#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"

namespace {

// Every name has an entry, so that whatever the peer names is loaded (and found missing).
class FzSoundVolumes final : public OruDefaultDataMgr {
public:
    FzSoundVolumes() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~FzSoundVolumes() { gIOruDataMgr = mPrevious; }
    const SoundVolEntry& GetSoundVolume(const KvString& soundName) const override {
        (void)soundName;
        return mEntry;
    }
    uint32_t GetSoundVolumeCount() const override { return 1; }

private:
    SoundVolEntry mEntry;
    IOruDataMgr* mPrevious;
};

bool FzFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    static constexpr uint16_t kIds[] = {kMsgID_CameraView, kMsgID_PlaySound, kMsgID_MissionResult,
                                        kMsgID_ObservedObject};
    const uint16_t id = kIds[data[0] % 4];
    FzObjectFactory factory;
    FzSoundVolumes volumes;
    KvSoundMgrPC::Instance().UseLoopbackDevice(22050);
    KvSoundMgrPC::Instance().SetSampleCount(1);

    KvBinaryReader in(data + 1, size - 1, "fuzz peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    message->Read(in);
    if (in.Ok()) {
        message->SetId(id);
        message->SetFromNetwork(true);
        OruSoundMgr sound;
        sound.CreateDevice();
        const size_t flat = sound.Get2DSounds().size();
        switch (id) {
        case kMsgID_CameraView:
            sound.HandleCameraView(message);
            break;
        case kMsgID_PlaySound:
            sound.HandlePlaySound(message);
            break;
        case kMsgID_MissionResult:
            sound.HandleMissionOver(message);
            break;
        default:
            sound.HandleObservedObject(message);
            break;
        }
        FzCheck(sound.Get2DSounds().size() <= flat + 1, "one message plays one sound at most");
        FzCheck(sound.Get3DSounds().size() <= 1, "the script channel is the one placed sound");
        for (int frame = 0; frame < 3; ++frame) {
            sound.Step(0.25f);
        }
        FzCheck(FzFinite(sound.GetListenerPosition()), "the listener stays somewhere");
        for (const auto* list : {&sound.Get2DSounds(), &sound.Get3DSounds()}) {
            for (const auto& object : *list) {
                FzCheck(object != nullptr, "no hole in a list");
                FzCheck(object->GetParams().mOutputVolume >= 0.0f &&
                            object->GetParams().mOutputVolume <= 1.0f,
                        "a volume the mixer can take");
            }
        }
        sound.Shutdown();
        sound.ReleaseDevice(false);
    }
    message->RemoveRef();
    return 0;
}
