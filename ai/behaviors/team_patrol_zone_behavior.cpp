/*
 * Walks a fire team between random spots of a zone made of circles and boxes. Each update either
 * runs the current walk in the child stack, waits for mNextTime, or calls ChooseSpot, which puts a
 * new walk in that child stack. When a walk ends, a pause of 2 to 10 s begins. The point man leads
 * the choice: spots are measured, and their paths traced, from the floor under him.
 */
#include "ai/behaviors/team_patrol_zone_behavior.h"

#include <cmath>

#include "ai/behaviors/team_location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "objects/human/sim_human.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr float kPatrolPi = 3.14159265358979f;

// Onto a floor of the plan floor, or of any level without one.
bool ZonePlaceOnFloor(KvVector3& point, const float* planFloor) {
    return planFloor ? gIOruSimulationMgr->DropToPlanFloor(point, *planFloor)
                     : gIOruSimulationMgr->DropToFloor(point);
}

bool ZoneDiffers(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) > 0.000001f || std::fabs(a.y - b.y) > 0.000001f ||
           std::fabs(a.z - b.z) > 0.000001f;
}

} // namespace

// Stations are not in the stream, and a loaded time of zero or more skips the first-update branch
// that would build them, so they are built here.
void TeamPatrolZoneBehavior::Read(KvBinaryReader& in) {
    AITeamZoneBehavior::Read(in);
    BuildStations();
}

void TeamPatrolZoneBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    const float now = AITeamNow();
    // A negative time marks a patrol that has not begun: it builds its stations and waits 3 to 10
    // s before its first choice.
    if (mNextTime < 0.0f) {
        BuildStations();
        mNextTime = now + GetGlobalRandom().RangeFloat(3.0f, 10.0f);
    }
    team->mOnPath = 1;
    if (!team->mFormationLocked) {
        team->SetFormation(team->GetMemberCount() == 2 ? 1 : 3);
    }
    AISoldier* pointMan = team->mLeader;
    if (!pointMan) {
        return;
    }
    // A walk in progress keeps the timer from being looked at, so a long one is not cut short when
    // mNextTime passes.
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateFireTeam(team);
        if (!mChildren->IsEmpty()) {
            return;
        }
        mNextTime = now + GetGlobalRandom().RangeFloat(2.0f, 10.0f);
        // He looks around at his next chance.
        pointMan->mLookUntil = -1.0f;
        return;
    }
    if (now > mNextTime) {
        ChooseSpot(team, pointMan);
    }
}

void TeamPatrolZoneBehavior::ChooseSpot(AIFireTeam* team, AISoldier* pointMan) {
    KvRandom& random = GetGlobalRandom();
    // Set before anything can fail, so a choice without a level, a part or a usable spot is not
    // tried again for 20 to 30 s.
    mNextTime = AITeamNow() + random.RangeFloat(20.0f, 30.0f);
    KvSimLevel* level = pointMan->mLevel;
    const int32_t parts = static_cast<int32_t>(mCircles.size() + mBoxes.size());
    if (!level || parts == 0) {
        return;
    }
    const float* planFloor = level->mPlanFloorTags.GetCount() > 0 ? &level->mPlanFloorTags[0] : nullptr;
    KvVector3 origin = pointMan->mPosition;
    const KvFloorTriangle* triangle = nullptr;
    float floor = 0.0f;
    // A little above his feet, so a floor he stands a hair under still counts.
    if (!level->FindFloorBelow(KvVector3(origin.x, origin.y, origin.z + 0.5f), triangle, floor)) {
        return;
    }
    origin.z = floor;
    for (int32_t attempt = 0; attempt < 5; ++attempt) {
        // Circles come first in the numbering, then boxes: with two circles and one box, index 2
        // is mBoxes[0]. Each part is equally likely, whatever its size.
        const int32_t index = parts == 1 ? 0 : random.RangeInt(0, parts - 1);
        KvVector3 point;
        if (index < static_cast<int32_t>(mCircles.size())) {
            const AIZoneCircle& circle = mCircles[static_cast<size_t>(index)];
            const float angle = random.RangeFloat(0.0f, 2.0f * kPatrolPi);
            const float distance = random.RangeFloat(0.0f, circle.mRadius);
            point = circle.mCentre + AIZoneTurnedXAxis(angle) * distance;
        } else {
            const AIZoneBox& box = mBoxes[static_cast<size_t>(index) - mCircles.size()];
            point.x = random.RangeFloat(box.mMin.x, box.mMax.x);
            point.y = random.RangeFloat(box.mMin.y, box.mMax.y);
        }
        // The drop starts 1 above the point man's floor, not at the height of the zone's part.
        point.z = origin.z + 1.0f;
        bool placed = ZonePlaceOnFloor(point, planFloor);
        if (placed) {
            KvVector3 snapped = point;
            if (!gIOruSimulationMgr->AdjustPointToFloor(snapped)) {
                placed = false;
            } else if (ZoneDiffers(snapped, point)) {
                // The adjustment moved the point, so it is lifted by 1 and dropped again to find
                // the floor at its new place.
                point = KvVector3(snapped.x, snapped.y, snapped.z + 1.0f);
                placed = ZonePlaceOnFloor(point, planFloor);
            }
        }
        const KvVector3 d = point - origin;
        // Spots within 3 of him are too near to be worth a walk: an offset of (2, 2, 0) gives 8
        // and is refused, (3, 1, 0) gives 10 and passes.
        if (!placed || d.x * d.x + d.y * d.y + d.z * d.z <= 9.0f) {
            continue;
        }
        uint8_t climb = 0;
        const float height = pointMan->mHuman ? pointMan->mHuman->mCylinder2DHeight : 1.8f;
        // A non-zero result refuses the spot and uses up one of the five tries.
        if (TraceLevelPath(origin, point, level, KvSimSettings::Get().mWalkerRadius, height, climb, 0,
                           nullptr, 1)) {
            continue;
        }
        // The members drop what they were doing only once a spot is certain; a failed choice
        // leaves their stacks as they were.
        mChildren->Clear();
        for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
            team->GetMember(i)->GetBehaviors()->Clear();
        }
        auto* move = new TeamLocationBehavior();
        move->mTarget = point;
        mChildren->PushFront(move);
        return;
    }
}
