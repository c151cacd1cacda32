#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/ai_object.h"
#include "foundation/maths/vector.h"

class AIFireTeam;
class IOruSimController;
struct PlatoonPosition;

// True while the AI manager's switch lets units act (always, without a manager).
bool AIIsEnabled();

// A unit's children, owned, addressed by their index.
template <typename Unit> using AIUnitList = std::vector<std::unique_ptr<Unit>>;

template <typename Unit> Unit* AIUnitAt(const AIUnitList<Unit>& units, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < units.size() ? units[static_cast<size_t>(index)].get()
                                                                   : nullptr;
}

// The controller of a soldier's human, found again by object id each time it is asked for, so a
// removed soldier is never reached through a stale pointer; null for anything but a human.
IOruSimController* AIFindHuman(int32_t objectId);

// A soldier under AI control. Stand-in: it holds its place in the tree, its human, the defensive
// position its platoon gave it and its right of way, and counts the frames it is given; its
// movement, perception and combat join it here.
class AISoldier final : public AIObject {
public:
    // Bytes of the smallest record: the common part and the object id.
    static constexpr size_t kMinRecordSize = 10;

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsSoldier() const override { return true; }

    IOruSimController* GetHuman() const { return AIFindHuman(mObjectId); }
    // Able: a human that is alive and not fleeing.
    bool IsAble() const;
    bool IsFleeing() const;
    // The human's position; the origin without one.
    KvVector3 GetBodyPoint() const;
    void SetAssignedPosition(PlatoonPosition* position) { mAssignedPosition = position; }
    PlatoonPosition* GetAssignedPosition() const { return mAssignedPosition; }
    // Weapons are not carried yet, so no soldier holds one whose backblast others must avoid.
    bool HoldsLoadedType5Weapon() const { return false; }
    void SetAlertLevel(int32_t level) { mAlertLevel = level; }

    int32_t mObjectId = -1;
    int32_t mTeamIndex = -1;
    AIFireTeam* mFireTeam = nullptr;
    PlatoonPosition* mAssignedPosition = nullptr;
    // Lower passes first.
    int32_t mPassPriority = 0;
    int32_t mAlertLevel = 0;
    int32_t mUpdateCount = 0;
};
