#include "ai/behaviors/team_zone_behavior.h"

#include <algorithm>
#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "data/files/mission_file.h"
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
    if (++sSerial == 0) {
        ++sSerial;
    }
    return sSerial;
}

float ZoneNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// The x axis turned about the vertical.
KvVector3 ZoneTurnedXAxis(float angle) {
    const KvQuaternion turn(KvVector3(0.0f, 0.0f, 1.0f), angle);
    KvVector3 out;
    turn.RotateVector(out, KvVector3(1.0f, 0.0f, 0.0f));
    return out;
}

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

// ---- stations ----

AIZoneStationList::AIZoneStationList() : mSerial(NextStationListSerial()) {}

void AIZoneStationList::Rebuild() {
    mList.clear();
    mSerial = NextStationListSerial();
}

AIZoneStation* AIZoneStationList::HeldBy(const AISoldier* soldier) {
    if (!soldier || soldier->mZoneStationList != mSerial) {
        return nullptr;
    }
    for (AIZoneStation& station : mList) {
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
    if (AIZoneStation* held = HeldBy(soldier)) {
        held->mOccupant = -1;
    }
    soldier->mZoneStationList = 0;
    soldier->mZoneStationId = -1;
}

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
    box.mMin = KvVector3(std::min(a.x, b.x), std::min(a.y, b.y), a.z);
    box.mMax = KvVector3(std::max(a.x, b.x), std::max(a.y, b.y), b.z);
    mBoxes.push_back(box);
}

template <uint16_t ClassId, int32_t Type>
bool AITeamZoneBehavior<ClassId, Type>::Contains(const KvVector3& point) const {
    for (const AIZoneCircle& circle : mCircles) {
        const KvVector3 d = point - circle.mCentre;
        if (d.x * d.x + d.y * d.y + d.z * d.z < circle.mRadius * circle.mRadius &&
            (!kHeightTest || std::fabs(d.z) < 1.0f)) {
            return true;
        }
    }
    for (const AIZoneBox& box : mBoxes) {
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
        if (!Contains(entry.mPos0)) {
            continue;
        }
        const float dx = entry.mPos1.x - entry.mPos0.x;
        const float dy = entry.mPos1.y - entry.mPos0.y;
        const float squared = dx * dx + dy * dy;
        KvVector3 d(dx, dy, 0.0f);
        if (squared < 0.0001f) {
            d = ZoneTurnedXAxis(GetGlobalRandom().RangeFloat(0.0f, 2.0f * kZonePi));
        }
        AIZoneStation station;
        station.mPosition = entry.mPos0;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        station.mFacing = KvVector3(d.x / length, d.y / length, 0.0f);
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
    if (!in.Ok()) {
        mCircles.clear();
        mBoxes.clear();
    }
    this->EndRead(in);
}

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

template class AITeamZoneBehavior<123, 33>;
template class AITeamZoneBehavior<175, 53>;

// ---- the patrol ----

void TeamPatrolZoneBehavior::Read(KvBinaryReader& in) {
    AITeamZoneBehavior::Read(in);
    BuildStations();
}

void TeamPatrolZoneBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    const float now = ZoneNow();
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
    mNextTime = ZoneNow() + random.RangeFloat(20.0f, 30.0f);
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
        const int32_t index = parts == 1 ? 0 : random.RangeInt(0, parts - 1);
        KvVector3 point;
        if (index < static_cast<int32_t>(mCircles.size())) {
            const AIZoneCircle& circle = mCircles[static_cast<size_t>(index)];
            const float angle = random.RangeFloat(0.0f, 2.0f * kZonePi);
            const float distance = random.RangeFloat(0.0f, circle.mRadius);
            point = circle.mCentre + ZoneTurnedXAxis(angle) * distance;
        } else {
            const AIZoneBox& box = mBoxes[static_cast<size_t>(index) - mCircles.size()];
            point.x = random.RangeFloat(box.mMin.x, box.mMax.x);
            point.y = random.RangeFloat(box.mMin.y, box.mMax.y);
        }
        point.z = origin.z + 1.0f;
        bool placed = ZonePlaceOnFloor(point, planFloor);
        if (placed) {
            KvVector3 snapped = point;
            if (!gIOruSimulationMgr->AdjustPointToFloor(snapped)) {
                placed = false;
            } else if (ZoneDiffers(snapped, point)) {
                point = KvVector3(snapped.x, snapped.y, snapped.z + 1.0f);
                placed = ZonePlaceOnFloor(point, planFloor);
            }
        }
        const KvVector3 d = point - origin;
        if (!placed || d.x * d.x + d.y * d.y + d.z * d.z <= 9.0f) {
            continue;
        }
        uint8_t climb = 0;
        const float height = pointMan->mHuman ? pointMan->mHuman->mCylinder2DHeight : 1.8f;
        if (TraceLevelPath(origin, point, level, KvSimSettings::Get().mWalkerRadius, height, climb, 0,
                           nullptr, 1)) {
            continue;
        }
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

// ---- the defence ----

void TeamDefendZoneBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (mStations.empty() && BuildStations() == 0) {
        *done = 1;
        return;
    }
    team->mOnPath = 0;
    const float now = ZoneNow();
    KvRandom& random = GetGlobalRandom();
    if (mNextTime < 0.0f) {
        mNextTime = now + random.RangeFloat(5.0f, 15.0f);
        for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
            AssignStation(team->GetMember(i));
        }
        return;
    }
    if (now <= mNextTime) {
        return;
    }
    mNextTime = now + random.RangeFloat(5.0f, 10.0f);
    const int32_t count = team->GetMemberCount();
    for (int32_t i = 0; i < count; ++i) {
        AISoldier* member = team->GetMember(i);
        const AIBehavior* top = member->GetBehaviors()->GetTypedAt(0);
        if (!top) {
            AssignStation(member);
        } else if (dynamic_cast<const CoverAreaBehavior*>(top) &&
                   random.RangeFloat(0.0f, 1.0f) < 0.5f / static_cast<float>(count)) {
            AssignStation(member);
        }
    }
}

void TeamDefendZoneBehavior::AssignStation(AISoldier* member) {
    if (!member) {
        return;
    }
    mStations.Release(member);
    if (!member->IsAble() || mStations.empty()) {
        return;
    }
    const auto count = static_cast<int32_t>(mStations.size());
    int32_t index = GetGlobalRandom().RangeInt(0, count - 1);
    AIZoneStation* station = nullptr;
    for (int32_t tries = 0; tries < count; ++tries, index = (index + 1) % count) {
        if (mStations[static_cast<size_t>(index)].mOccupant == -1) {
            station = &mStations[static_cast<size_t>(index)];
            break;
        }
    }
    if (!station) {
        return;
    }
    member->GetBehaviors()->Clear();
    CoverAreaBehavior* cover = gOruAIMgr ? gOruAIMgr->GetCoverAreaBehavior() : new CoverAreaBehavior();
    cover->mPoint = station->mPosition + station->mFacing * 3.0f;
    cover->mCoverDir = KvVector3(1.0f, 0.0f, 0.0f);
    cover->mConeAngle = station->mArc;
    member->GetBehaviors()->PushFront(cover);
    LocationBehavior* walk = LocationBehavior::Create();
    walk->SetLocation(station->mPosition);
    walk->mSetMoveMode = true;
    walk->mMoveMode = 2;
    member->GetBehaviors()->PushFront(walk);
    mStations.Claim(member, *station);
    if (!member->mGaitLocked) {
        member->mGait = 2;
    }
    member->SetAlertLevel(3);
}
