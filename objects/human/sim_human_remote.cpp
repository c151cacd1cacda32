/*
 * Keeps a soldier in step with the states that arrive as messages, and places him directly when he
 * rides, teleports or is turned. A message passes the checks of HandleNetworkState into mNetState,
 * NoteStateArrival measures the pace of arrivals, and ApplyReceivedState then steers mState toward
 * the received state or jumps to it. A new mState.mPosition reaches the world only with
 * mWorldPosition, the transform mark and the voxel links, which SetSeatPose leaves to
 * MoveInVehicle.
 */
#include <cmath>

#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kArrivalCount = 16;
// Sixteen arrival times enclose fifteen gaps, so this has to stay one less than kArrivalCount.
constexpr float kIntervalsAveraged = 15.0f;
constexpr float kFallbackInterval = 0.1f;
constexpr float kStateProbe = 1.75f;
constexpr float kRemoteLinePush = 0.01f;
constexpr float kTeleportCentreProbe = 0.5f;
constexpr float kZeroHeading = 1e-6f;
// Farther than this from where the soldier is, a received state is jumped to.
constexpr float kSnapDistance2 = 4.0f;

float RemoteNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

KvSimLevel* SceneLevelAt(const KvVector3& point) {
    return gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
}

} // namespace

// The newest time goes to index 0 and the oldest falls out; the span between the two ends, shared
// among the gaps, is the average interval.
void SimHuman::NoteStateArrival(float time) {
    for (int32_t i = kArrivalCount - 1; i > 0; --i) {
        mStateArrivalTimes[i] = mStateArrivalTimes[i - 1];
    }
    mStateArrivalTimes[0] = time;
    mStateInterval = (time - mStateArrivalTimes[kArrivalCount - 1]) / kIntervalsAveraged;
    // Only a negative span, as from a clock set back, takes the fallback. A zero interval stays
    // zero, and ApplyReceivedState then places the soldier instead of dividing by it.
    if (mStateInterval < 0.0f) {
        mStateInterval = kFallbackInterval;
    }
    mNextStateTime = time + mStateInterval;
    mStateApplied = 0;
}

// Needs mNetState filled and NoteStateArrival already run for it. Even without snap the soldier is
// placed when the level ids differ or the interval is not positive.
void SimHuman::ApplyReceivedState(bool snap) {
    const uint8_t airborne = mState.mAirborne;
    const uint8_t prevAirborne = mPrevState.mAirborne;
    // A soldier driven here keeps his player's aim: rates toward the server's older view would
    // turn him on for ever, since only a remote copy's rates stop at its next state.
    if (mStateInterval <= 0.0f || GetActivationState() != 2) {
        mState.mYawRate = 0.0f;
        mState.mPitchRate = 0.0f;
    } else {
        float d = mNetState.mLookYaw - mState.mLookYaw;
        // A difference over half a turn is taken the other way round: from 6.2 to 0.1 is -6.1,
        // which becomes about 0.18.
        if (std::fabs(d) > kPi) {
            d += d < 0.0f ? kTwoPi : -kTwoPi;
        }
        mState.mYawRate = d / mStateInterval;
        mState.mPitchRate = (mNetState.mLookPitch - mState.mLookPitch) / mStateInterval;
    }
    if (!snap && mNetState.mLevelId == mState.mLevelId && mStateInterval > 0.0f) {
        // Aims for where the received soldier will be one interval from now. With an interval of
        // 0.1, x 3.0 here and x 3.5 received at velocity 1, the target is 3.6 and the blend
        // velocity 6.
        const KvVector3 target = mNetState.mPosition + mNetState.mVelocity * mStateInterval;
        KvVector3 velocity = (target - mState.mPosition) * (1.0f / mStateInterval);
        velocity.z = 0.0f;
        mState.mVelocity = velocity;
    } else {
        mState.mPosition = mNetState.mPosition;
        mState.mVelocity = mNetState.mVelocity;
        if (KvSimLevel* level = SceneLevelAt(mState.mPosition + KvVector3(0.0f, 0.0f, kStateProbe))) {
            KvTransitionLine* line = nullptr;
            const KvVector2 at(mState.mPosition.x, mState.mPosition.y);
            // A point on the line between two levels could be found on either side, so he is
            // pushed along the normal into the level just found: with it for the line's first
            // level, against it otherwise.
            if (level->FindTransitionLineNear(at, kRemoteLinePush, line) && line) {
                const float sign = line->mFirstLevel != level ? -1.0f : 1.0f;
                mState.mPosition.x += sign * kRemoteLinePush * line->mNormal.x;
                mState.mPosition.y += sign * kRemoteLinePush * line->mNormal.y;
            }
            mLevel = level;
            // The level found here outranks the received id, since mState takes its id from
            // mNetState further down.
            mNetState.mLevelId = level->mId;
            mPrevCollisionOffset = mCollisionOffset;
            KvSimLevel* centre =
                SceneLevelAt(mState.mPosition + mCollisionOffset + KvVector3(0.0f, 0.0f, kStateProbe));
            mCentreLevel = centre ? centre : level;
            KvSimLevel* roomLevel = IsAlive() ? mLevel : mCentreLevel;
            if (roomLevel->mRoom && roomLevel->mRoom != mRoom) {
                SetRoom(roomLevel->mRoom);
            }
            mWorldPosition = mState.mPosition;
            MarkTransformDirty();
            RelinkToVoxels();
            UpdateViewRooms();
        }
        // Otherwise the jump would look like a move from the old place, for instance to MoveTo,
        // which hands the previous position to UpdateLevels.
        mPrevState.mPosition = mState.mPosition;
    }
    mState.mFieldOfView = mNetState.mFieldOfView;
    mState.mLevelId = mNetState.mLevelId;
    mState.mPostureA = mNetState.mPostureA;
    mState.mPostureB = mNetState.mPostureB;
    mState.mMotionStyle = mNetState.mMotionStyle;
    mState.mPostureFlag = mNetState.mPostureFlag;
    mState.mActionFlags = mNetState.mActionFlags;
    mState.mItemFlags = mNetState.mItemFlags;
    // The received airborne flag is not taken over; both flags return to what they were on entry.
    mState.mAirborne = airborne;
    mPrevState.mAirborne = prevAirborne;
    mState.mSelectedSlot = mNetState.mSelectedSlot;
    if (mState.mSelectedSlot != mPrevState.mSelectedSlot) {
        ChangeEquipment(mState.mSelectedSlot);
    }
}

void SimHuman::HandleNetworkState(KvGameMessage* message) {
    if (!message || !IsStateSenderAllowed(*message)) {
        return;
    }
    const float now = RemoteNow();
    // Judged before mNetState is touched, so a refused state leaves nothing behind in it.
    if (KvOwnsGroup(1) && message->IsFromNetwork() &&
        !mState.IsPlausibleUpdate(*message, mStateInterval > 0.0f ? mStateInterval : kFallbackInterval)) {
        // Too far to reach smoothly: everyone gets the server's view of the soldier instead.
        SetPeriodicUpdate(true);
        ResetUpdateTime();
        return;
    }
    const float previousTime = mNetState.GetMessageTime();
    if (!mNetState.ApplyUpdate(*message, 1)) {
        KvLog("KvGameObjectMgr::OnStateUpdate: damaged state update for game object id ", GetId(),
              ", dropped");
        return;
    }
    // An unchanged time means no newer state was taken, so it must not count as an arrival and
    // shorten the average.
    if (mNetState.GetMessageTime() == previousTime) {
        return;
    }
    NoteStateArrival(now);
    const KvVector3 apart = mNetState.mPosition - mState.mPosition;
    // The distance is compared squared: 1.5 away gives 2.25 and blends, 2.5 away gives 6.25 and
    // jumps.
    const bool snap = GetActivationState() != 2 || apart.LengthSquared() > kSnapDistance2;
    ApplyReceivedState(snap);
    if (KvOwnsGroup(1)) {
        ResetUpdateTime();
    }
}

void SimHuman::TakeDueNetState(float now) {
    // Acts once per state, until NoteStateArrival clears the flag again. The exact aim replaces
    // whatever the rates reached; the position is left alone.
    if (now >= mNextStateTime && !mStateApplied) {
        mStateApplied = 1;
        mState.StopMotion();
        mState.mVelocity = mNetState.mVelocity;
        mState.mLookYaw = mNetState.mLookYaw;
        mState.mLookPitch = mNetState.mLookPitch;
        mState.UpdateLookDirection();
    }
}

void SimHuman::MoveInVehicle() {
    const float now = RemoteNow();
    const bool local = GetActivationState() != 2;
    if (!local) {
        TakeDueNetState(now);
    } else {
        DriveVelocity();
        mState.mVelocity = mState.mVelocity + mSeatVelocity;
    }
    mState.Extrapolate(now, false);
    mWorldPosition = mState.mPosition;
    MarkTransformDirty();
    RelinkToVoxels();
    const float speed = mState.mVelocity.Length();
    if (!local) {
        mSpeed = speed;
        return;
    }
    // A jump in speed of 2 or more resets the update time; smaller changes do not.
    if (std::fabs(mSpeed - speed) >= 2.0f) {
        ResetUpdateTime();
    }
    mState.mLevelId = mLevel ? mLevel->mId : 0;
    mNetState = mState;
    mSpeed = speed;
}

void SimHuman::SetSeatPose(const KvVector3& position, const KvVector3& velocity) {
    mState.mPosition = position;
    mSeatVelocity = velocity;
    // Extrapolation starts from this time, so the seat's velocity counts only from the moment the
    // pose was given.
    mState.mPositionTime = RemoteNow();
}

void SimHuman::MoveTo(const KvVector3& position) {
    mState.mPosition = position;
    mWorldPosition = position;
    MarkTransformDirty();
    UpdateLevels(mPrevState.mPosition, position);
    RelinkToVoxels();
}

// Both lookups come before the first write, so a false result leaves the soldier exactly as he
// was.
bool SimHuman::TeleportTo(const KvVector3& position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        return false;
    }
    KvSimLevel* level = SceneLevelAt(position);
    if (!level) {
        return false;
    }
    KvSimLevel* centre =
        SceneLevelAt(position + mCollisionOffset + KvVector3(0.0f, 0.0f, kTeleportCentreProbe));
    if (!centre) {
        return false;
    }
    mState.mPosition = position;
    mState.mPositionTime = RemoteNow();
    mWorldPosition = position;
    MarkTransformDirty();
    mLevel = level;
    mCentreLevel = centre;
    KvSimRoom* room = IsAlive() ? level->mRoom : centre->mRoom;
    if (room && room != mRoom) {
        SetRoom(room);
    }
    RelinkToVoxels();
    return true;
}

void SimHuman::SetHeading(float heading) {
    if (!std::isfinite(heading)) {
        return;
    }
    mState.mHeading = SimHumanState::WrapYaw(heading);
    mState.mLookYaw = mState.mHeading;
    mState.mLookPitch = 0.0f;
    // Gives exact axis vectors, where the sine of a tiny heading would leave a small y.
    if (std::fabs(mState.mHeading) < kZeroHeading) {
        mState.mHeadingVector = KvVector3(1.0f, 0.0f, 0.0f);
        mState.mLookDirection = KvVector3(1.0f, 0.0f, 0.0f);
    } else {
        mState.mHeadingVector = KvVector3(std::cos(mState.mHeading), std::sin(mState.mHeading), 0.0f);
        mState.UpdateLookDirection();
    }
    mHeadingHold = 1;
    Update();
}
