/*
 * Decides which points belong to a zone of spheres and boxes, gathers the mission stations whose
 * first point lies inside, and keeps track of who holds them. A hold is written on both sides: the
 * station keeps the soldier's human id, the soldier keeps the list's serial and the station's id,
 * and HeldBy accepts it only when all of these agree. The saved record carries the shapes and the
 * next time but no stations, so BuildStations has to run again after Read.
 */
#include "ai/behaviors/team_zone_behavior.h"

#include <algorithm>
#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr float kZonePi = 3.14159265358979f;

uint32_t NextStationListSerial() {
    // 0 stays the soldiers' "none".
    static uint32_t sSerial = 0;
    // Unsigned overflow wraps to 0, and the second increment then hands out 1 instead.
    if (++sSerial == 0) {
        ++sSerial;
    }
    return sSerial;
}

} // namespace

KvVector3 AIZoneTurnedXAxis(float angle) {
    const KvQuaternion turn(KvVector3(0.0f, 0.0f, 1.0f), angle);
    KvVector3 out;
    turn.RotateVector(out, KvVector3(1.0f, 0.0f, 0.0f));
    return out;
}

// ---- stations ----

AIZoneStationList::AIZoneStationList() : mSerial(NextStationListSerial()) {}

// The new serial ends old holds without visiting any soldier: their fields keep the former serial,
// which HeldBy no longer accepts.
void AIZoneStationList::Rebuild() {
    mList.clear();
    mSerial = NextStationListSerial();
}

AIZoneStation* AIZoneStationList::HeldBy(const AISoldier* soldier) {
    if (!soldier || soldier->mZoneStationList != mSerial) {
        return nullptr;
    }
    for (AIZoneStation& station : mList) {
        // The id alone can be ambiguous, because calling BuildStations twice leaves two entries
        // with the same id; the occupant picks the one this soldier took.
        if (station.mId == soldier->mZoneStationId && station.mOccupant == soldier->mHumanObjectId) {
            return &station;
        }
    }
    return nullptr;
}

void AIZoneStationList::Release(AISoldier* soldier) {
    if (!soldier) {
        return;
    }
    // The lookup has to come before the soldier's fields are cleared, since HeldBy reads them.
    if (AIZoneStation* held = HeldBy(soldier)) {
        held->mOccupant = -1;
    }
    soldier->mZoneStationList = 0;
    soldier->mZoneStationId = -1;
}

// Overwrites both sides unchecked. A soldier who still holds another station must be released
// first, or that station keeps his id.
void AIZoneStationList::Claim(AISoldier* soldier, AIZoneStation& station) {
    station.mOccupant = soldier->mHumanObjectId;
    soldier->mZoneStationList = mSerial;
    soldier->mZoneStationId = station.mId;
}

AIZoneStationList* AIZoneStationsOf(AIBehavior* behavior) {
    if (auto* patrol = dynamic_cast<TeamPatrolZoneBehavior*>(behavior)) {
        return &patrol->mStations;
    }
    if (auto* defence = dynamic_cast<TeamDefendZoneBehavior*>(behavior)) {
        return &defence->mStations;
    }
    return nullptr;
}

// ---- the zone ----

template <uint16_t ClassId, int32_t Type>
void AITeamZoneBehavior<ClassId, Type>::AddBox(const KvVector3& a, const KvVector3& b) {
    AIZoneBox box;
    // Only x and y are sorted. The z of the first point becomes the floor that the height test
    // measures from, even if the second point is lower.
    box.mMin = KvVector3(std::min(a.x, b.x), std::min(a.y, b.y), a.z);
    box.mMax = KvVector3(std::max(a.x, b.x), std::max(a.y, b.y), b.z);
    mBoxes.push_back(box);
}

template <uint16_t ClassId, int32_t Type>
bool AITeamZoneBehavior<ClassId, Type>::Contains(const KvVector3& point) const {
    for (const AIZoneCircle& circle : mCircles) {
        const KvVector3 d = point - circle.mCentre;
        // Squares are compared to spare a root: at radius 2 the point (2, 0, 0) gives 4 < 4 and is
        // outside.
        if (d.x * d.x + d.y * d.y + d.z * d.z < circle.mRadius * circle.mRadius &&
            (!kHeightTest || std::fabs(d.z) < 1.0f)) {
            return true;
        }
    }
    for (const AIZoneBox& box : mBoxes) {
        // The upper height takes no part. With a floor at 0 and a top at 3, the defence accepts z
        // 0.5 but refuses 1.5.
        if (box.mMin.x < point.x && point.x < box.mMax.x && box.mMin.y < point.y && point.y < box.mMax.y &&
            (!kHeightTest || std::fabs(point.z - box.mMin.z) < 1.0f)) {
            return true;
        }
    }
    return false;
}

template <uint16_t ClassId, int32_t Type> int32_t AITeamZoneBehavior<ClassId, Type>::BuildStations() {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (!mission || !mission->mSetup) {
        return 0;
    }
    int32_t added = 0;
    for (const SetupFileStationEntry& entry : mission->mSetup->mStations) {
        // The first point alone decides; the second, which only gives the direction, may lie
        // outside the zone.
        if (!Contains(entry.mPos0)) {
            continue;
        }
        const float dx = entry.mPos1.x - entry.mPos0.x;
        const float dy = entry.mPos1.y - entry.mPos0.y;
        const float squared = dx * dx + dy * dy;
        KvVector3 d(dx, dy, 0.0f);
        // Points less than 0.01 apart on the ground give no usable direction and could mean a
        // division by zero below, so a random one is drawn.
        if (squared < 0.0001f) {
            d = AIZoneTurnedXAxis(GetGlobalRandom().RangeFloat(0.0f, 2.0f * kZonePi));
        }
        AIZoneStation station;
        station.mPosition = entry.mPos0;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        station.mFacing = KvVector3(d.x / length, d.y / length, 0.0f);
        // The nearer the second point, the wider the arc: 9 or more apart gives 1 * pi * 0.02 =
        // 0.063, 5 apart gives 25 * pi * 0.02 = 1.57, and coinciding points are clamped to 0.1 for
        // 6.158, just under a full turn.
        const float along = std::clamp(std::sqrt(squared), 0.1f, 9.0f);
        station.mArc = (10.0f - along) * (10.0f - along) * kZonePi * 0.02f;
        station.mInterior = entry.mInterior;
        station.mId = entry.mVaskId;
        mStations.push_back(station);
        ++added;
    }
    return added;
}

template <uint16_t ClassId, int32_t Type> void AITeamZoneBehavior<ClassId, Type>::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mCircles.clear();
    mBoxes.clear();
    mStations.Rebuild();
    const uint32_t circles = in.ReadU32();
    // One circle takes 16 bytes, three floats and a radius; the vector is resized only once the
    // count has passed the check.
    if (in.CheckCount(circles, 16, kMaxParts)) {
        mCircles.resize(circles);
        for (AIZoneCircle& circle : mCircles) {
            ReadVector3(in, circle.mCentre);
            circle.mRadius = in.ReadF32();
        }
    }
    const uint32_t boxes = in.Ok() ? in.ReadU32() : 0;
    if (in.CheckCount(boxes, 24, kMaxParts)) {
        mBoxes.resize(boxes);
        for (AIZoneBox& box : mBoxes) {
            ReadVector3(in, box.mMin);
            ReadVector3(in, box.mMax);
        }
    }
    mNextTime = in.ReadF32();
    // A failed read leaves an empty zone, which contains no point, rather than part of one.
    if (!in.Ok()) {
        mCircles.clear();
        mBoxes.clear();
    }
    this->EndRead(in);
}

// Field order and widths must stay in step with Read.
template <uint16_t ClassId, int32_t Type>
void AITeamZoneBehavior<ClassId, Type>::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU32(static_cast<uint32_t>(mCircles.size()));
    for (const AIZoneCircle& circle : mCircles) {
        WriteVector3(out, circle.mCentre);
        out.WriteF32(circle.mRadius);
    }
    out.WriteU32(static_cast<uint32_t>(mBoxes.size()));
    for (const AIZoneBox& box : mBoxes) {
        WriteVector3(out, box.mMin);
        WriteVector3(out, box.mMax);
    }
    out.WriteF32(mNextTime);
}

// The member bodies are in this source file, so a further pair of template arguments needs its own
// line here to link.
template class AITeamZoneBehavior<123, 33>;
template class AITeamZoneBehavior<175, 53>;
