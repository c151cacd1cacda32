// The state another machine sends of its soldier (327), as the soldier takes it: the first byte
// names the sender's slot, the second the machine (bit 0 this machine is the server, bit 1 the
// soldier is dead, bit 2 the soldier is this machine's own), the rest is a message body handed,
// whatever id it names, to the 327 handler of soldier 7 of slot 3, standing in a walled room
// 10 x 10; then the soldier takes three frames. A sender that is neither the owner nor the
// server changes nothing; whatever is taken, the soldier keeps a finite position in the room and
// its aim in one turn.
#include <cmath>
#include <memory>

#include "animation/human/human_motion.h"
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "objects/human/sim_human.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

constexpr int8_t kFuzzOwner = 3;
constexpr int8_t kFuzzServer = 1;

// This machine is slot 0; the server slot 1 or, when this machine is the server, slot 0.
class FuzzGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return 0; }
    int8_t GetGroupOwner(uint8_t) const override { return mServer; }
    uint64_t GetGroupMask(uint8_t, uint8_t) const override { return KvSlotBit(0) | KvSlotBit(kFuzzOwner); }
    bool OwnsGroup(uint8_t) const override { return mServer == 0; }
    int8_t mServer = kFuzzServer;
};

bool FuzzFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct FuzzWorld {
    FuzzWorld() : mScene(TsBoxRoomScene(), true) {
        gKvClock = &mClock;
        mClock.Reset();
        gKvRecipientGroups = &mGroups;
        mFactory.Initialize();
        mFactory.Register(kClassId_KvGameMessage, &KvGameMessage::CreateObject);
        gKvObjectFactory = &mFactory;
    }
    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    FuzzGroups mGroups;
    KvObjectFactory mFactory;
    TsBuiltScene mScene;
};

FuzzWorld& World() {
    static FuzzWorld world;
    return world;
}

void FuzzStep(FuzzWorld& world, SimHuman& human) {
    world.mTime.AdvanceMs(50);
    world.mClock.Update();
    human.Update();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 2) {
        return 0;
    }
    FuzzWorld& world = World();
    world.mGroups.mServer = (data[1] & 1) ? 0 : kFuzzServer;

    KvBinaryReader in(data + 2, size - 2, "fuzz peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    message->Read(in);
    if (in.Ok()) {
        auto human = std::make_unique<SimHuman>(KvString(""));
        human->SetId(7);
        human->SetOwner((data[1] & 4) ? 0 : kFuzzOwner);
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitHuman);
        init->AddStr("Rifleman");
        init->AddStr("rifleman.atr");
        init->AddFloat3(5.0f, 5.0f, 0.0f);
        init->AddUShort(3);
        for (uint32_t value : {1u, 2u, 3u, 4u}) {
            init->AddULong(value);
        }
        init->AddBool(false);
        init->AddBool(false);
        init->AddFloat(0.0f);
        init->AddInt(0);
        init->AddULong(0);
        init->AddInt(-1);
        init->AddBool(true);
        init->AddInt(0);
        human->Initialize(init);
        init->RemoveRef();
        if (data[1] & 2) {
            human->mState.mFirstHitTime = 1.0f;
        }
        FuzzStep(world, *human);
        const KvVector3 received = human->mNetState.mPosition;
        const float arrival = human->mStateArrivalTimes[0];

        message->SetSender(static_cast<int8_t>(data[0]));
        message->SetFromNetwork(true);
        message->SetTime(world.mClock.GetGameTime() + 1.0f);
        human->HandleNetworkState(message);
        const int8_t sender = message->GetSender();
        if (sender != human->GetOwner() && sender != world.mGroups.mServer) {
            FzCheck(human->mStateArrivalTimes[0] == arrival && human->mNetState.mPosition.x == received.x &&
                        human->mNetState.mPosition.y == received.y,
                    "a stranger's state is not taken");
        }
        for (int frame = 0; frame < 3; ++frame) {
            FuzzStep(world, *human);
        }
        FzCheck(FuzzFinite(human->GetPosition()), "the position stays finite");
        FzCheck(human->mRoom == &world.mScene.Room(0), "the soldier stays in the room");
        FzCheck(human->mState.mLookYaw >= 0.0f && human->mState.mLookYaw < kTwoPi,
                "the aim yaw stays in one turn");
        FzCheck(std::fabs(human->mState.mLookPitch) <= SimHumanState::kPitchLimit,
                "the pitch stays in its limit");
    }
    message->RemoveRef();
    return 0;
}
