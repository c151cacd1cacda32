/*
 * Moves a soldier to a target along a route of child behaviours that is built on the first update:
 * a cover run for each doorway, then a plain walk. Every update checks for contact, adds up the
 * distance covered, and sets stance and gait from the suppression level before it runs the
 * children. At times it pushes a short watch in front of the route, which waits until the watch is
 * gone. Contact, too long a walk or an empty child list ends it.
 */
#include "ai/behaviors/probe_behavior.h"

#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "world/primitives/cover_point.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kProbeAtOnce = -0.01f;
// Compared with each axis of a frame's displacement, in metres, so that tiny drift does not add to
// the distance.
constexpr float kProbeStill = 0.000001f;
constexpr float kProbePause = 2.0f;
constexpr float kProbeBetweenPauses = 30.0f;
// The square of 5 m, compared with a squared length to spare the root.
constexpr float kProbeMovedSquared = 25.0f;
constexpr float kProbeWatchReach = 10.0f;
// An angle of 15 degrees, in radians.
constexpr float kProbeWatchCone = kPi / 12.0f;
constexpr int32_t kProbeDefinitelySuppressed = 3;
constexpr int32_t kProbeTypeCoverArea = 19;

struct ProbePace {
    int32_t mStance;
    int32_t mGait;
};
// By suppression level, none to definitely.
constexpr ProbePace kProbePaces[] = {{0, 1}, {0, 2}, {1, 2}, {1, 1}};

} // namespace

// The last cover position goes out before the covering flag, although the class declares them the
// other way round. Read has to keep this order.
void ProbeBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted);
    WriteVector3(out, mTarget);
    out.WriteI32(mStance);
    out.WriteF32(mNextCoverTime);
    WriteVector3(out, mLastCoverPos);
    out.WriteU8(mCovering);
    out.WriteF32(mDistance);
    out.WriteF32(mMaxDistance);
    out.WriteU8(mStopOnContact);
}

void ProbeBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadU8();
    ReadVector3(in, mTarget);
    mStance = in.ReadI32();
    mNextCoverTime = in.ReadF32();
    ReadVector3(in, mLastCoverPos);
    mCovering = in.ReadU8();
    mDistance = in.ReadF32();
    mMaxDistance = in.ReadF32();
    mStopOnContact = in.ReadU8();
    EndRead(in);
}

// False only when stopping on contact is off and there is a team that advances at all costs. This
// is the opposite of pressOn in UpdateSoldier, and the two must change together.
bool ProbeBehavior::MayProbe(const AISoldier* soldier) const {
    return mStopOnContact != 0 || !soldier->mFireTeam ||
           soldier->mFireTeam->mMovementROE != kMovementROEAdvanceAtAllCosts;
}

void ProbeBehavior::BuildRoute(AISoldier* soldier) {
    mChildren->Clear();
    KvVector3 cursor = soldier->mPosition;
    float walked = 0.0f;
    const KvVector3 straight = mTarget - soldier->mPosition;
    // Both sides are squared: the limit is 7.35 m, or about 54.02. A target 7 m off gives 49 and
    // is walked to directly, one 14 m off gives 196 and goes by the doorways.
    if (gKvSimScene && KvVector3::Dot(straight, straight) > kStraightDistance * kStraightDistance) {
        const KvSimLevel* level = soldier->mLevel;
        // The length is checked before a step is added, so the last point may lie beyond
        // mMaxDistance.
        for (int32_t step = 0; step < kMaxCoverSteps && walked < mMaxDistance; ++step) {
            KvCoverPoint way;
            KvSimLevel* beyond = nullptr;
            if (!gKvSimScene->NextPortalPoint(cursor, level, mTarget, kDoorwayDistance, kDoorwayDistance, way,
                                              beyond)) {
                break;
            }
            auto* run = new RunForCoverBehavior();
            // The target itself counts as the threat, so the cover runs are made with regard to
            // the place he is heading for.
            run->mThreatPos = mTarget;
            run->TakeCover(way, beyond);
            mChildren->PushBack(run);
            // Each search goes on from the point and level just reached, not from the soldier,
            // which is what chains the doorways.
            walked += (way.mPosition - cursor).Length();
            cursor = way.mPosition;
            level = beyond;
        }
    }
    LocationBehavior* walk = LocationBehavior::Create();
    walk->SetLocation(mTarget);
    mChildren->PushBack(walk);
}

void ProbeBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    AIFireTeam* team = soldier->mFireTeam;
    const bool pressOn = !mStopOnContact && team && team->mMovementROE == kMovementROEAdvanceAtAllCosts;
    if (!pressOn && soldier->mPerception && soldier->mPerception->GetContactCount() > 0) {
        mChildren->Clear();
        *done = 1;
        return;
    }
    SimHuman* human = soldier->mHuman;
    if (human && gKvClock) {
        const KvVector3 d = human->mState.mVelocity * gKvClock->GetGameFrameTime();
        if (std::fabs(d.x) > kProbeStill || std::fabs(d.y) > kProbeStill || std::fabs(d.z) > kProbeStill) {
            mDistance += d.Length();
        }
    }
    // Unlike contact, this only marks the end; the rest of the update still runs.
    if (mDistance > mMaxDistance) {
        *done = 1;
    }
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    if (!mStarted) {
        mStarted = 1;
        BuildRoute(soldier);
        // With zero here a pause is due as soon as the game clock is past zero, without any
        // distance walked.
        mNextCoverTime = 0.0f;
        mLastCoverPos = soldier->mPosition;
        mCovering = 0;
    }
    // Clamped to 0 to 3 because it indexes the table of four paces.
    const int32_t level = soldier->mSuppressionLevel < 0 ? 0
                          : soldier->mSuppressionLevel > kProbeDefinitelySuppressed
                              ? kProbeDefinitelySuppressed
                              : soldier->mSuppressionLevel;
    const ProbePace& pace = kProbePaces[level];
    mStance = pace.mStance;
    if (!soldier->mGaitLocked) {
        soldier->mGait = pace.mGait;
    }
    const AIBehavior* top = mChildren->GetTypedAt(0);
    // A recon team under orders keeps stance 1 at any suppression and never pauses; the gait still
    // comes from the table.
    if (team && !team->mAutonomous && team->mCombatROE == kCombatROERecon) {
        mStance = 1;
        mCovering = 0;
    } else if (mStance > 0 && !(top && top->GetType() == kProbeTypeCoverArea)) {
        const KvVector3 moved = soldier->mPosition - mLastCoverPos;
        // The flag is set but no watch is in front any more, so the pause has run out. A new one
        // can begin on the next update at the earliest.
        if (mCovering) {
            mCovering = 0;
        } else if (level != kProbeDefinitelySuppressed &&
                   (now > mNextCoverTime || KvVector3::Dot(moved, moved) > kProbeMovedSquared)) {
            mCovering = 1;
            CoverAreaBehavior* watch = CoverAreaBehavior::Create();
            watch->mEndTime = now + kProbePause;
            KvVector3 d(mTarget.x - soldier->mPosition.x, mTarget.y - soldier->mPosition.y, 0.0f);
            const float length2 = d.x * d.x + d.y * d.y;
            // Standing exactly over or under the target gives length zero, so his facing replaces
            // a division by zero.
            d = length2 > 0.0f ? d * (1.0f / std::sqrt(length2))
                               : KvVector3(soldier->mFacing.x, soldier->mFacing.y, 0.0f);
            watch->mPoint = soldier->mPosition + d * kProbeWatchReach;
            watch->mCoverDir = d;
            watch->mConeAngle = kProbeWatchCone;
            mChildren->PushFront(watch);
            // Counted from the end of the pause: one begun at 100 s allows the next after 132 s,
            // or sooner once he is over 5 m from here.
            mNextCoverTime = now + kProbePause + kProbeBetweenPauses;
            mLastCoverPos = soldier->mPosition;
            soldier->ReleaseSpot();
        }
    }
    // A pause raises him one step, from 1 to 0, without changing mStance, so the old stance
    // returns when it ends.
    const int32_t stance = mCovering ? (mStance > 0 ? mStance - 1 : 0) : mStance;
    soldier->SetStance(stance, kProbeAtOnce);
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateSoldier(soldier);
    }
    if (mChildren->IsEmpty()) {
        *done = 1;
    }
}
