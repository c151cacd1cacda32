#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

class KvSimLevel;
class KvSimPortal;

// Two soldiers of a fire team go through a portal into the room beyond, each to a different far
// point of it, and the team calls the room clear once both are there. The entry is laid out
// again when a soldier stops being able, when every soldier has gone idle, or when the first
// soldier is lost.
class ClearRoomBehavior final : public AIBehaviorOf<176, 39, 0> {
public:
    // Fields after the base, with an empty portal name.
    static constexpr size_t kMinRecordSize = 1 + 4 + 4 + 4 + 4 + 4;
    static constexpr float kReachSquared = 225.0f;
    static constexpr int32_t kVoiceEntering = 13;
    static constexpr int32_t kVoiceClear = 17;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void SetPortal(KvSimPortal* portal);
    void SetDoorId(int32_t id) { mDoorId = id; }

    bool mStarted = false;
    // Not saved: found again by object id.
    AISoldier* mFirst = nullptr;
    int32_t mFirstId = -1;
    AISoldier* mSecond = nullptr;
    int32_t mSecondId = -1;
    int32_t mAbleAtStart = 6;
    KvVector3 mPortalPos;
    KvSimPortal* mPortal = nullptr;
    KvString mPortalName;
    int32_t mDoorId = -1;

private:
    // True once the entry is over: both inside, or the first one turned to covering.
    bool WatchEntry(uint8_t* done);
    void LayOut(AIFireTeam* team, uint8_t* done);
    // The path point of the level within reach of the portal that lies farthest from it along x
    // (along y with `alongY`), other than `besides`; the first found keeps a tie.
    const KvVector3* FarthestPoint(const KvSimLevel* level, bool alongY, const KvVector3* besides) const;
};
