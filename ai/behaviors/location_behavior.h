#pragma once

#include <cstdint>
#include <memory>

#include "ai/core/ai_behavior.h"
#include "ai/core/ai_path.h"

class OruSimController;

// Walks one soldier to one point: straight while the line is clear, by a searched path from the
// first time it is not, around a parked vehicle he bumps into, looking ahead to the next point
// of a chain, and shooting at a threat ahead while the team's orders allow. Every path is a
// chain of these; records come from the AI manager's pool.
class LocationBehavior final : public AIPooledBehaviorOf<LocationBehavior, 106, 1, 0> {
public:
    static constexpr float kArrivalRadius = 1.65f;
    static constexpr float kMaxPathCost = 100000000.0f;
    // Fields after the base, with the level's presence byte.
    static constexpr size_t kRecordSize = 12 + 1 + 4 + 1 + 4 + 4 + 4 + 1 + 1 + 4 + 8;

    // A record from the AI manager's pool, or from the heap while there is none.
    static LocationBehavior* Create();

    // Finds the level at the point and settles the point on it; false (logged) when none holds
    // it or it cannot be settled.
    bool SetLocation(const KvVector3& point);
    // The level given, without a search; true without a level.
    bool SetLocation(const KvVector3& point, KvSimLevel* level);

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;
    // The path search goes with the defaults: a record handed out again never carries one.
    void Reset() override;

    // The soldier has reached the point within the radius, or walked past it along his way.
    bool HasArrived(const AISoldier* soldier, const KvVector3& point, float radius) const;
    // The new firing state: bursts at the nearest threat ahead, within the cone his spread
    // allows, while no friend stands in it.
    bool FireWhileMoving(AISoldier* soldier);

    KvVector3 mTarget;
    KvSimLevel* mLevel = nullptr;
    KvVector3 mApproachDir{1.0f, 0.0f, 0.0f};
    bool mUsePath = false;
    std::unique_ptr<AIPath> mPath;
    float mArrivalRadius = kArrivalRadius;
    bool mSetMoveMode = false;
    int32_t mSavedMoveMode = -1;
    // Left as it is by Reset: whoever sets mSetMoveMode sets it too.
    int32_t mMoveMode = 2;
    float mNextBurstTime = 0.0f;
    bool mFiring = false;
    bool mStarted = false;
    float mShotDelay = 0.0f;
    float mMaxPathCost = kMaxPathCost;
    // 0 straight; 1 a step left facing right; 2 a step right facing left.
    int32_t mSidestep = 0;
    LocationBehavior* mNextFree = nullptr;

private:
    void StepTowardTarget(AISoldier* soldier, uint8_t* done);
    void Steer(AISoldier* soldier, uint8_t* done, bool checkRadius);
    void ChooseSidestep(AISoldier* soldier);
    // False when the search failed, its path cost too much, or the soldier stands nowhere.
    bool FollowPath(AISoldier* soldier);
};
