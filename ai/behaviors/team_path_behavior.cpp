/*
 * Walks a fire team along a list of waypoints by keeping one TeamLocationBehavior at a time in
 * mChildren. While a child is there, updates go to it; once the children are gone, the index moves
 * on and the next leg is pushed, to run from the following update. In quiet moments a short cover
 * pause is laid on top of the current leg, which resumes after it. The path is done when the index
 * can go no further.
 */
#include "ai/behaviors/team_path_behavior.h"

#include "ai/behaviors/team_cover_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "simulation/oru_sim_controller.h"

namespace {

constexpr int32_t kPathTypeTeamCover = 34;
constexpr int32_t kPathCombatAlert = 3;
constexpr float kPathCoverArc = 0.785398163f;

} // namespace

void TeamPathBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    const uint32_t count = in.ReadU32();
    // The count is checked against 12 bytes a point before the resize, so a damaged count cannot
    // size the vector.
    if (in.CheckCount(count, 12, kMaxWaypoints)) {
        mWaypoints.resize(count);
        for (KvVector3& point : mWaypoints) {
            ReadVector3(in, point);
        }
    }
    mPingPong = in.ReadU8();
    mLoop = in.ReadU8();
    mIndex = in.ReadI32();
    mStep = in.ReadI32();
    mNextCoverTime = kFirstCoverTime;
    // A damaged record never points past its waypoints.
    if (mIndex < -1 || mIndex >= static_cast<int32_t>(mWaypoints.size())) {
        mIndex = -1;
    }
    // A step of 0 would repeat one waypoint forever, and a larger one would skip some.
    if (mStep != 1 && mStep != -1) {
        mStep = 1;
    }
    if (!in.Ok()) {
        mWaypoints.clear();
    }
    EndRead(in);
}

void TeamPathBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU32(static_cast<uint32_t>(mWaypoints.size()));
    for (const KvVector3& point : mWaypoints) {
        WriteVector3(out, point);
    }
    out.WriteU8(mPingPong);
    out.WriteU8(mLoop);
    out.WriteI32(mIndex);
    out.WriteI32(mStep);
}

void TeamPathBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    team->mOnPath = 1;
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // Comes before the children are updated, so a new pause already runs in this update.
    ConsiderCoverPause(team, now);
    if (!team->mFormationLocked) {
        team->SetFormation(team->GetMemberCount() == 2 ? 1 : 4);
    }
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateFireTeam(team);
        return;
    }
    // The empty check has to come first, as AdvanceIndex divides by the count when looping.
    if (mWaypoints.empty() || !AdvanceIndex()) {
        *done = 1;
        return;
    }
    auto* leg = new TeamLocationBehavior();
    leg->mTarget = mWaypoints[static_cast<size_t>(mIndex)];
    mChildren->PushFront(leg);
}

void TeamPathBehavior::ConsiderCoverPause(AIFireTeam* team, float now) {
    const AIBehavior* top = mChildren->GetTypedAt(0);
    IOruSimController* human = team->mLeader ? team->mLeader->GetHuman() : nullptr;
    const OruSimController* pointMan = human ? human->GetOruSimController() : nullptr;
    if (team->mAlertLevel != 0 || team->mMovementROE == kMovementROEAdvanceAtAllCosts ||
        (pointMan && pointMan->mAlertLevel == kPathCombatAlert) || !top ||
        top->GetType() == kPathTypeTeamCover || !(now > mNextCoverTime)) {
        return;
    }
    // Drawn before the leader check, so a team without a leader still uses up a number of the
    // global random sequence.
    KvRandom& random = GetGlobalRandom();
    const float pause = random.RangeFloat(3.0f, 10.0f);
    if (!team->mLeader) {
        return;
    }
    auto* cover = new TeamCoverBehavior();
    cover->mCentre = team->mLeader->GetBodyPoint();
    cover->mFacing = team->mHeading;
    cover->mArc = kPathCoverArc;
    cover->mDuration = pause;
    cover->mReturnToCentre = 1;
    mChildren->PushFront(cover);
    if (team->GetMemberCount() > 0) {
        AISoldier* looker = team->GetMember(random.RangeInt(0, team->GetMemberCount() - 1));
        looker->mIdleTime = -1.0f;
    }
    // Counts from the planned end of the pause, so the next one is due 13 to 30 after now.
    mNextCoverTime = now + pause + random.RangeFloat(10.0f, 20.0f);
}

// Looping wins over ping-pong. With three waypoints ping-pong gives 0, 1, 2, 1, 0, 1: each end
// turns the step round and goes to its neighbour, so no end is visited twice running. A single
// waypoint stays at 0.
bool TeamPathBehavior::AdvanceIndex() {
    const auto count = static_cast<int32_t>(mWaypoints.size());
    if (mLoop) {
        mIndex = (mIndex + 1) % count;
        return true;
    }
    mIndex += mStep;
    if (mIndex >= count) {
        if (!mPingPong) {
            return false;
        }
        mStep = -mStep;
        mIndex = count - 2 > 0 ? count - 2 : 0;
    } else if (mIndex < 0) {
        mStep = -mStep;
        mIndex = count > 1 ? 1 : 0;
    }
    return true;
}
