/*
 * Runs a soldier's frame, from reading his human's state to sending the key presses that change
 * it. Update binds the human, refreshes the pose and copies the live state into mControls. Senses,
 * weapon choice and behaviours then alter mControls. ApplyControls comes last and posts a message
 * for each tracked input that differs from the live state, so a wish takes effect only once its
 * message is delivered. A dead or inactive human ends the frame before that step.
 */
#include <cmath>

#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/maths.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "state/rules/rules_mgr.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr int32_t kAIFrameTypeRunForCover = 10;
constexpr int32_t kAIFrameTypeHostage = 26;
constexpr int32_t kAIFrameTypeCaptive = 27;
constexpr int32_t kAIFrameTypeTeamEngagement = 31;
constexpr int32_t kAIFrameTypeTeamPatrolZone = 33;
constexpr int32_t kAIFrameTypeTeamPath = 45;
constexpr float kAIFrameThreatMemory = 30.0f;
constexpr float kAIFrameZoomTolerance = 0.05f;
constexpr float kAIFramePassThroughDelay = 3.0f;

// Turns v about the vertical axis and keeps z. A positive angle goes from x towards y: (1, 0)
// turned by 90 degrees becomes (0, 1).
KvVector3 AIFrameRotate(const KvVector3& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return KvVector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

int32_t AIFrameTopType(const AIBehaviorStack* stack) {
    const AIBehavior* top = stack->GetTypedAt(0);
    return top ? top->GetType() : AISoldier::kNoBehavior;
}

} // namespace

// The result is an angle for AIFrameRotate, so 270 is a quarter turn the other way from 90. A
// motion not listed gives 0, which leaves the facing as it is.
int32_t AISoldier::FinishedTurnDegrees(int32_t motion) {
    switch (motion) {
    case 135:
    case 137:
    case 138:
    case 143:
    case 147:
    case 150:
        return 180;
    case 139:
    case 145:
    case 151:
        return 90;
    case 140:
    case 146:
    case 152:
        return 270;
    default:
        return 0;
    }
}

void AISoldier::Update() {
    if (!AIIsEnabled() || !mFireTeam) {
        return;
    }
    ++mUpdateCount;
    // The human is looked up again each frame, so one the simulation removed is never reached.
    SimHuman* human = GetSimHuman();
    // A lookup that no longer matches drops the old binding, and AttachToHuman below gets the
    // chance to bind again in the same frame.
    if (human != mHuman) {
        mHuman = nullptr;
    }
    if (!mHuman) {
        AttachToHuman();
        if (!mHuman) {
            // Without a human the behaviours still run, as they did before it was bound.
            mBehaviors->UpdateSoldier(this);
            return;
        }
    }
    if (!mHuman->IsInSimulation()) {
        return;
    }
    // Cleared every frame and set again further down only while a threat is remembered, so a
    // soldier who dies, surrenders or is suspended keeps no engaged target.
    mHuman->mEngagedTarget = nullptr;
    if (mHuman->IsDead()) {
        if (mSpotPathPoint || mSpotCover) {
            ReleaseSpot();
        }
        return;
    }
    // CheckStuck comes before RefreshPose and so still sees the pose the previous refresh left.
    // SyncControlsFromHuman resets mControls, so it has to run before anything below writes a wish
    // into them.
    CheckStuck();
    RefreshPose();
    SyncControlsFromHuman();
    mFrameFlag = 0;
    mSmoothTurn = 1;
    int32_t reported = 0;
    // A finished turn motion has moved the body, so the wanted directions are rotated by the same
    // angle: after motion 139 a facing of (1, 0) becomes (0, 1). The angles are then derived again
    // from the vectors, because ApplyControls compares angles.
    if (mHuman->GetMotion().TakeTurnReport(reported)) {
        const float r =
            static_cast<float>(FinishedTurnDegrees(mHuman->GetMotion().mTurnMotion)) * kPi / 180.0f;
        mDesiredDir = AIFrameRotate(mFacing, r);
        mControls->mHeadingVector = AIFrameRotate(mHuman->mState.mHeadingVector, r);
        mControls->mLookDirection = mDesiredDir;
        mControls->UpdateHeadingFromCosSin();
        mControls->UpdateAnglesFromDirection();
        mSmoothTurn = 0;
    }
    UpdateIdle();
    if (!mSuspended) {
        mPerception->Update();
    }
    if (mBlocker && !IsAheadOnMyWay(mBlocker)) {
        mBlocker = nullptr;
    }
    mAvoiding = Avoid() ? 1 : 0;
    UpdateSuppression();
    // Senses, avoidance and suppression have run by now, but an inactive human gets no behaviours
    // and no messages.
    if (!mHuman->IsActive()) {
        mWasActive = 0;
        return;
    }
    if (!mWasActive) {
        mWasActive = 1;
        // On the first active frame the soldier adopts the posture his human already has. The
        // negative delay puts a new stance's time just before Now(), so a later change need not
        // wait.
        SetStance(mHuman->GetMotion().mPosture, -0.01f);
    }
    if (!mSuspended) {
        CheckPanic();
    }
    HumanMotion& motion = mHuman->GetMotion();
    // The key is pressed only when no motion or posture change is running, the stance's time has
    // passed and the posture still differs from the wanted one. Once the posture matches, the flag
    // is no longer set and the key is released.
    if (mHuman->mLoopMotion == 0 && mHuman->mOneShotMotion == 0 && !mHuman->IsChangingPosture() &&
        !motion.IsBusy() && Now() > mStanceTime && motion.mPosture != mStance) {
        mControls->mActionFlags |= SimHuman::kInputStanceChange;
    }
    if (!mSurrendered && !mSuspended) {
        if (mThreatId >= 0) {
            IOruSimController* threat = AIFindHuman(mThreatId);
            // A threat that cannot be found, is dead or was last noted more than 30 ago is
            // forgotten. At exactly 30 it still counts.
            if (threat && !threat->IsDead() && Now() - mThreatTime <= kAIFrameThreatMemory) {
                mHuman->mEngagedTarget = threat->GetOruSimController();
            } else {
                mThreatId = -1;
            }
        }
        EngageOnSight();
    }
    CheckLineOfFire();
    // The weapon control runs before the behaviours, so they find this frame's readiness. It runs
    // while avoiding, too.
    mWeaponControl->Update();
    // While avoiding, the behaviours, the turn and the look-around are all skipped, so they cannot
    // overwrite the controls.
    if (!mAvoiding) {
        mMovingToGoal = 0;
        if (!mBehaviors->IsEmpty()) {
            // Noted before the stack runs, so it names the behaviour that started the frame even
            // if that one is gone afterwards.
            mBehaviorType = AIFrameTopType(mBehaviors);
            mBehaviors->UpdateSoldier(this);
        }
        TurnTowardDesired();
        UpdateLookAround();
    }
    // Only mGait decides these two keys, whatever was set earlier in the frame: 2 runs, 0
    // shuffles, and another value presses neither.
    mControls->mActionFlags =
        static_cast<uint16_t>(mControls->mActionFlags & ~(SimHuman::kInputRun | SimHuman::kInputShuffle));
    if (mGait == 2) {
        mControls->mActionFlags |= SimHuman::kInputRun;
    } else if (mGait == 0) {
        mControls->mActionFlags |= SimHuman::kInputShuffle;
    }
    ChooseMotionStyle();
    ChooseFieldOfView();
    ApplyControls();
}

void AISoldier::RefreshPose() {
    mPosition = mHuman->GetPosition();
    // The old body point must be kept before mBodyPoint is overwritten, because the step length
    // below is the difference of the two.
    mPrevBodyPoint = mBodyPoint;
    mPrevLevel = mLevel;
    mBodyPoint = mPosition + mHuman->mCollisionOffset;
    mRoom = mHuman->mRoom;
    KvSimLevel* level = mHuman->mLevel;
    if (level != mLevel) {
        mLevel = level;
        mLargeOutdoorLevel = 0;
        if (mLevel && mLevel->mRoom) {
            const float width = mLevel->mFloorBox.mMax.x - mLevel->mFloorBox.mMin.x;
            // Worked out only when the level changes. An outdoor level counts as large when its x
            // extent is over 100: 101 gives 10201 and passes, 100 gives exactly 10000 and does
            // not.
            mLargeOutdoorLevel = width * width > 10000.0f && mLevel->mRoom->IsOutdoor() ? 1 : 0;
        }
    }
    mFacing = mHuman->mState.mHeadingVector;
    CheckSpot();
    // A goal almost at the origin counts as no goal: (0.3, 0, 0) gives 0.09 and is skipped.
    // Otherwise the closest approach is a running minimum that this code only lowers.
    if (KvVector3::Dot(mGoal, mGoal) > 0.1f) {
        const KvVector3 d = mBodyPoint - mGoal;
        mGoalClosestSq = std::min(mGoalClosestSq, KvVector3::Dot(d, d));
    }
    if (mHuman->mState.mActionFlags & SimHuman::kInputMoving) {
        const KvVector3 step = mBodyPoint - mPrevBodyPoint;
        mTrailDistance += std::sqrt(KvVector3::Dot(step, step));
        const KvVector3& v = mHuman->mState.mVelocity;
        const float length2 = v.x * v.x + v.y * v.y;
        // Below a speed of 0.01 the last direction is kept, which also avoids dividing by almost
        // nothing. A velocity of (3, 4) gives (0.6, 0.8).
        if (length2 >= 0.0001f) {
            const float length = std::sqrt(length2);
            mMoveDir = KvVector3(v.x / length, v.y / length, 0.0f);
        }
    }
    if (!mHuman->mInVehicle) {
        UpdateTrail();
    }
}

// Heading, look and slot are copied so that, left alone, they show no difference in ApplyControls.
// The key flags are not copied, so a key has to be asked for again in each frame that should hold
// it.
void AISoldier::SyncControlsFromHuman() {
    mControls->Reset();
    const SimHumanState& live = mHuman->mState;
    mControls->mHeadingVector = live.mHeadingVector;
    mControls->mHeading = live.mHeading;
    mControls->mLookDirection = live.mLookDirection;
    mControls->mLookYaw = live.mLookYaw;
    mControls->mLookPitch = live.mLookPitch;
    mControls->mSelectedSlot = live.mSelectedSlot;
}

void AISoldier::ChooseMotionStyle() {
    if (mHuman->IsVoiceTypeBelow3()) {
        // Neither the environment's night flag nor the human's light level is kept yet, so no
        // soldier finds it dark.
        mWantNightVision = 0;
        mControls->mMotionStyle = 0;
        return;
    }
    const int32_t top = AIFrameTopType(mBehaviors);
    const int32_t teamTop = mFireTeam ? AIFrameTopType(mFireTeam->GetBehaviors()) : kNoBehavior;
    const int32_t alert = mHuman->mAlertLevel;
    // The first matching branch wins, so surrender outranks the team's orders. On a patrol with
    // team alert 0, a soldier at alert 3 misses style 1 and reaches the last branch, which gives 5
    // unless he has no behaviour or is running for cover.
    uint32_t style = 4;
    if ((top == kAIFrameTypeHostage && mSurrendered) || top == kAIFrameTypeCaptive) {
        style = 3;
    } else if (mSurrendered) {
        style = 2;
    } else if (mFireTeam && mFireTeam->mCombatROE == kCombatROERecon) {
        style = 0;
    } else if (mFireTeam && (teamTop == kAIFrameTypeTeamPatrolZone || teamTop == kAIFrameTypeTeamPath) &&
               mFireTeam->mAlertLevel == 0 && alert < 3) {
        style = 1;
    } else if (teamTop == kAIFrameTypeTeamEngagement) {
        // The engagement's own condition joins with its behaviour; until then it never holds.
        style = top != kNoBehavior && top != kAIFrameTypeRunForCover && alert == 3 ? 5 : 4;
    } else if (top != kNoBehavior && top != kAIFrameTypeRunForCover && alert == 3) {
        style = 5;
    }
    mControls->mMotionStyle = style;
}

void AISoldier::ChooseFieldOfView() {
    // No item carries zoom settings yet, so the wanted view is always the default one.
    mControls->mFieldOfView = kHalfPi;
}

// The receiver gets the human's id first, then whether the key is down. The reference from Create
// is released once the message is posted.
void AISoldier::PostControl(uint16_t id, bool value) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(mHuman->GetId());
    message->AddBool(value);
    message->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(message, 0);
    message->RemoveRef();
}

// The value is the change of angle, not the new angle.
void AISoldier::PostTurn(uint16_t id, float value) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(mHuman->GetId());
    message->AddFloat(value);
    message->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(message, 0);
    message->RemoveRef();
}

// Unlike the key messages, this one is addressed to group 1 and not to the local player's slot.
void AISoldier::PostPassThrough(bool solid) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_BlocksHumans);
    message->AddLong(mHuman->GetId());
    message->AddBool(solid);
    message->SetRecipientsMode1(1);
    gKvGameMessageMgr->PostIfGroupOwner(1, message, 0);
    message->RemoveRef();
}

void AISoldier::ApplyControls() {
    SimHumanState& want = *mControls;
    const SimHumanState& live = mHuman->mState;
    want.UpdateHeadingFromCosSin();
    want.UpdateAnglesFromDirection();
    const auto bit = [](uint32_t flags, uint32_t mask) { return (flags & mask) != 0; };
    const auto action = [&](uint16_t mask, uint16_t id) {
        // Only a change is sent: a key wanted and already down posts nothing, and one down but no
        // longer wanted posts false.
        if (bit(want.mActionFlags, mask) != bit(live.mActionFlags, mask)) {
            PostControl(id, bit(want.mActionFlags, mask));
        }
    };
    const auto item = [&](uint8_t mask, uint16_t id) {
        if (bit(want.mItemFlags, mask) != bit(live.mItemFlags, mask)) {
            PostControl(id, bit(want.mItemFlags, mask));
        }
    };
    action(SimHuman::kInputPeekLeft, kMsgID_PeekLeft);
    action(SimHuman::kInputPeekRight, kMsgID_PeekRight);
    action(SimHuman::kInputForward, kMsgID_MoveForward);
    action(SimHuman::kInputBackward, kMsgID_MoveBackward);
    action(SimHuman::kInputSidestepLeft, kMsgID_SidestepLeft);
    action(SimHuman::kInputRun, kMsgID_Run);
    action(SimHuman::kInputShuffle, kMsgID_Shuffle);
    action(SimHuman::kInputStanceChange, kMsgID_ToggleStance);
    action(SimHuman::kInputSidestepRight, kMsgID_SidestepRight);
    if (want.mLookYaw != live.mLookYaw) {
        // The yaw change is brought into the range from 0 to a full turn. Going from 6.2 to 0.1
        // gives -6.1, which becomes about 0.18. Pitch below keeps its sign.
        float turn = want.mLookYaw - live.mLookYaw;
        if (turn < 0.0f) {
            turn += kTwoPi;
        } else if (turn > kTwoPi) {
            turn -= kTwoPi;
        }
        PostTurn(kMsgID_TurnBy, turn);
    }
    if (want.mLookPitch != live.mLookPitch) {
        PostTurn(kMsgID_PitchBy, want.mLookPitch - live.mLookPitch);
    }
    item(SimHuman::kActionTrigger, kMsgID_UseItem);
    item(SimHuman::kActionMagazineChange, kMsgID_ChangeMagazine);
    SendItemSelection();
    item(SimHuman::kActionFireModeChange, kMsgID_NextSelective);
    if (want.mMotionStyle != live.mMotionStyle && gKvGameMessageMgr) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_SetMotionStyle);
        message->AddLong(mHuman->GetId());
        message->AddInt(static_cast<int32_t>(want.mMotionStyle));
        message->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
    }
    item(SimHuman::kActionPerform, kMsgID_PerformAction);
    if ((mWantNightVision != 0) != mHuman->IsNightVisionOn() && gKvGameMessageMgr) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_ViewFlagChanged);
        message->AddLong(mHuman->GetId());
        message->AddBool(true);
        // Without a rules manager the company mask is 0 and only the owner of group 1 is
        // addressed.
        const uint64_t side = gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(mHuman->GetCompanyIndex(), 0) : 0;
        message->SetRecipients(side | KvSlotBit(KvGroupOwner(1)));
        gKvGameMessageMgr->PostIfGroupOwner(1, message, 0);
        message->RemoveRef();
    }
    // The tolerance keeps small differences from sending zoom messages: with about 1.57 wanted, a
    // live view of 1.60 is left alone and 1.70 zooms in.
    if (live.mFieldOfView > want.mFieldOfView + kAIFrameZoomTolerance) {
        PostControl(kMsgID_WeaponZoomIn, true);
    } else if (live.mFieldOfView < want.mFieldOfView - kAIFrameZoomTolerance) {
        PostControl(kMsgID_WeaponZoomOut, true);
    }
    // The human keeps no hold-fire state yet: a team-mate in the line of fire is only remembered.
    const bool blocked = mBlocker && Now() - mBlockedSince > kAIFramePassThroughDelay;
    // After more than 3 with the same block the human stops blocking others, and he blocks again
    // once mBlocker is cleared. Testing the live flag keeps the message to the moment of change.
    if (mHuman->mBlocksHumans && blocked) {
        PostPassThrough(false);
    } else if (!mHuman->mBlocksHumans && !blocked) {
        PostPassThrough(true);
    }
}

void AISoldier::SendItemSelection() {
    const uint8_t slot = mControls->mSelectedSlot;
    // A slot of -1 is stored as 255, so it is above 4 and sends nothing, as does slot 7. The
    // addition below relies on the message ids for slots 0 to 4 being consecutive.
    if (slot == mHuman->mState.mSelectedSlot || slot > 4) {
        return;
    }
    PostControl(static_cast<uint16_t>(kMsgID_SelectItem0 + slot), true);
}
