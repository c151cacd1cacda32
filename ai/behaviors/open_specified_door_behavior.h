#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

class IOruSimController;
class KvSimPortal;
class SimDoor;

// One soldier walks to the latch side of a given door of a portal, operates it and aims through
// the doorway. The fire team's door orders create it and ask whether it has finished; a locked
// door is told to the local player and left alone.
class OpenSpecifiedDoorBehavior final : public AIBehaviorOf<177, 29, 0> {
public:
    enum State : int32_t { kPlan = 0, kApproach = 1, kOperate = 2, kFinish = 3 };
    // Fields after the base, with an empty portal name.
    static constexpr size_t kMinRecordSize = 4 + 1 + 4 + 4 + 12 + 12 + 4 + 12;
    // How far out from the portal's plane the soldier stands to reach the door.
    static constexpr float kStandOff = 0.7f;
    static constexpr float kReachSquared = 4.0f;

    // The one typed behaviour that keeps the notice from its sub-behaviours.
    void Notify() override {}
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    void SetDoorId(int32_t id) { mDoorId = id; }
    void SetTag(int32_t tag) { mTag = tag; }
    void SetPortal(KvSimPortal* portal);
    // False without a door id; true once the door is gone or open; otherwise what its creator set.
    bool IsFinished() const;

    int32_t mState = kPlan;
    int32_t mDoorId = -1;
    // Kept for the creator, who reads it back; nothing here uses it.
    int32_t mTag = -1;
    bool mFinished = false;
    KvVector3 mPortalCentre;
    KvVector3 mDoorUsePoint;
    KvVector3 mDoorPos;
    KvVector3 mApproach;
    KvVector3 mAlternate;
    bool mTryAlternate = true;
    // Not saved: found again by name.
    KvSimPortal* mPortal = nullptr;
    KvString mPortalName;
};

// ---- what the door behaviours share ----

// The door of that object id, or null when the object is gone or is no door.
SimDoor* AIDoorOfId(int32_t objectId);
// The door's state has its locked bit.
bool AIIsDoorLocked(const SimDoor* door);
// The portal lists the controller among those attached to it.
bool AIPortalHolds(const KvSimPortal* portal, IOruSimController* controller);
// The portal of that name in the scene; null for an empty name or none of it.
KvSimPortal* AIFindPortal(const KvString& name);
// Finds the portal by its name while it is not known yet (after a load); false when there is none.
bool AIKeepPortal(KvSimPortal*& portal, const KvString& name);
// The portal's normal in the horizontal plane, as it is kept (not scaled again).
KvVector3 AIPortalNormalFlat(const KvSimPortal& portal);
// Tells the local player that the door is locked (message 103 with the text of table 38,
// entry 580).
void AIPostLockedDoor();
// The soldier AI of the human with that object id, or null.
AISoldier* AISoldierOfHumanId(int32_t objectId);
// The object id of the soldier's human, -1 without one.
int32_t AIHumanIdOf(const AISoldier* soldier);
