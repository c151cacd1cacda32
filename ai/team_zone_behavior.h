#pragma once

#include <cstdint>
#include <vector>

#include "ai/ai_behavior.h"
#include "foundation/maths/vector.h"

struct AIZoneCircle {
    KvVector3 mCentre;
    float mRadius = 0.0f;
};
struct AIZoneBox {
    KvVector3 mMin;
    KvVector3 mMax;
};

// The zone a fire team patrols or defends: spheres and boxes the plan builder adds. Stand-in:
// it carries its zone and its stream; the patrol and the defence join with their own work.
template <uint16_t ClassId, int32_t Type> class AITeamZoneBehavior : public AIBehaviorOf<ClassId, Type, 0> {
public:
    // Parts a stream may hold, well beyond any zone a plan draws.
    static constexpr uint32_t kMaxParts = 4096;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void AddCircle(const KvVector3& centre, float radius) { mCircles.push_back({centre, radius}); }
    // Its x and y span the two points; its heights are theirs as given.
    void AddBox(const KvVector3& a, const KvVector3& b);

    std::vector<AIZoneCircle> mCircles;
    std::vector<AIZoneBox> mBoxes;
    float mNextTime = -1.0f;
};

class TeamPatrolZoneBehavior final : public AITeamZoneBehavior<123, 33> {};
class TeamDefendZoneBehavior final : public AITeamZoneBehavior<175, 53> {};
