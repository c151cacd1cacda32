#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// A prisoner a fire team took: unarmed, he follows whoever touches him and calls out from time
// to time. The mission script hears when a rescuer takes him over and when he loses him.
class CaptiveBehavior final : public AIBehaviorOf<134, 27, 0> {
public:
    // 0 set-up, 1 waiting, 2 following.
    static constexpr int32_t kStateSetUp = 0;
    static constexpr int32_t kStateWaiting = 1;
    static constexpr int32_t kStateFollowing = 2;
    static constexpr float kNoChatter = -1000.0f;
    static constexpr int32_t kLineTaken = 26;
    static constexpr int32_t kLineLost = 27;
    static constexpr uint32_t kFollowerSlot = 3;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;
    // The soldier AI's contact check: `toucher` touched the captive `prisoner`.
    void OnContact(AISoldier* prisoner, AISoldier* toucher);
    // The line a chatter draw r (1 to 100) calls.
    static int32_t ChatterLine(int32_t r);

    int32_t mState = kStateSetUp;
    // Object id of the rescuer's human.
    int32_t mRescuerId = -1;
    // Object id of the human of a soldier a person steers who touched him while someone else
    // led, until an update takes it up. Not streamed.
    int32_t mContactId = -1;
    // Seconds to the next call; not streamed.
    float mChatterTime = kNoChatter;
};
