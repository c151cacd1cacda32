/*
 * Moves a soldier through one frame on foot and keeps him out of walls, other controllers and the
 * floor. MoveOnFoot gets a velocity from the motion's root speed, the fall or the net state,
 * extrapolates a target and walks to it in short steps. CollideStep corrects each step in place:
 * walls first, then controllers, then the floor, which also decides between standing, stepping
 * down, falling and landing. Two points are tracked together, the position and the cylinder
 * centre, which is the position plus mCollisionOffset, and each has its own level. The previous
 * offset belongs to the start of a step, so it may only be replaced once the levels have been
 * updated.
 */
#include <cmath>

#include "animation/human/human_motion.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/floor_triangle.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kGravity = 9.8f;
constexpr float kSubStepLimit = 0.35f;
constexpr float kSubStepLength = 0.35f * 0.95f;
constexpr int32_t kMostSubSteps = 10;
constexpr float kLinePush = 0.01f;
constexpr float kAirWallMargin = 0.1f;
constexpr float kFeetRadiusFactor = 0.5f;
constexpr float kFloorProbe = 1.8f;
constexpr float kHeadMargin = 0.61f;
constexpr float kStepDownLimit = 0.85f;
constexpr float kLandingHeight = 0.425f;
constexpr float kLandingSoundHeight = 0.75f;
constexpr float kSameCompanyFactor = 0.75f;
constexpr float kPlayerSameCompanyFactor = 0.5f;
constexpr float kStandClearance = 1.7f;
constexpr float kStandRayStart = 0.2f;
constexpr float kStillRise = 0.1f;
constexpr float kSpeedChangeResend = 2.0f;
constexpr float kEpsilon = 1e-6f;
constexpr float kLedgeProbeBack = 1.0f;
constexpr float kLedgeHeight = 0.75f;
// This is 4 degrees in radians, about 0.0698.
constexpr float kLedgeSlope = kPi * 0.0222222f;
constexpr float kLedgeCallDelay = 30.0f;
constexpr float kLedgeRetryDelay = 1.0f;
// How long the stand-in motion takes to recover from a hard landing.
constexpr float kLandingRecoveryTime = 0.5f;
// The motion-set word of message 431 for the water-ledge call.
constexpr int32_t kLedgeVoiceEvent = 1;
constexpr float kLedgeVoiceDelay = 0.05f;
constexpr int32_t kMaxContacts = 4;
// What the clearance ray above the head stops at.
constexpr uint32_t kStandRayMode = 0x838;

KvVector2 Flat(const KvVector3& v) {
    return KvVector2(v.x, v.y);
}

// Compares axis by axis with a small tolerance, so that rounding does not count as movement.
bool Same(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= kEpsilon && std::fabs(a.y - b.y) <= kEpsilon &&
           std::fabs(a.z - b.z) <= kEpsilon;
}

bool IsFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Now() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float FrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// One sweep of a cylinder over a level's floor; walls slide it.
struct FloorWalk {
    bool mBlocked = false;
    uint8_t mFoliage = 0;
    uint8_t mEdge = 0;
    const KvWallSegment* mWall = nullptr;
};

// The sweep may change the end point, so callers that only want a test pass a copy. Without a
// level nothing blocks and the end point stays as it was.
FloorWalk Walk(KvSimLevel* level, const KvVector3& from, KvVector3& to, float radius, float height,
               bool slide) {
    FloorWalk walk;
    if (level) {
        walk.mBlocked = level->WalkFloorSegment(from, to, radius, height, slide, walk.mFoliage, walk.mEdge,
                                                walk.mWall, false, true, false);
    }
    return walk;
}

KvSimLevel* Across(KvSimLevel* level, const KvVector3& from, const KvVector3& to) {
    return level ? level->GetLevelAcross(Flat(from), Flat(to)) : nullptr;
}

} // namespace

// The order matters: velocity first, then gravity, extrapolation, the collision steps, and last
// the voxel links and the published state, which must see the corrected position.
void SimHuman::MoveOnFoot() {
    const float dt = FrameTime();
    const float now = Now();
    mWasWounded = mMotion->HasMotionFlag(HumanMotion::kMotionFlagWoundReaction) ? 1 : 0;
    const KvVector3 start = mState.mPosition;
    const bool local = GetActivationState() != 2;
    if (mLandingRecovery) {
        mMotion->mLandingRecoveryTimer -= dt;
        if (mMotion->mLandingRecoveryTimer <= 0.0f) {
            mLandingRecovery = 0;
        }
    }

    // In activation state 2 the movement comes from received states, and the function later
    // returns before it publishes anything. In the other states the soldier drives himself.
    if (!local) {
        TakeDueNetState(now);
    } else {
        DriveVelocity();
    }
    // Grows on the ground too, by 0.196 in a frame of 0.02, and CollideStep sets it back to zero
    // on reaching the floor. It is a positive downward speed used for lowering a grounded soldier,
    // separate from mAirVelocity.
    mFallSpeed += kGravity * dt;
    if (mState.mAirborne) {
        mAirVelocity.z += dt * -kGravity;
        // Comes after the velocity has been chosen, because it replaces the vertical part
        // whichever source that came from.
        mState.mVelocity.z = mAirVelocity.z;
    }
    mState.Extrapolate(now, mHeadingHold != 0);
    if (!IsFinite(mState.mPosition)) {
        // Nothing that is not a number reaches the floor queries.
        mState.mPosition = start;
        mState.StopMotion();
        mAirVelocity = KvVector3();
        mFallSpeed = 0.0f;
    }

    const KvVector3 target = mState.mPosition;
    KvVector3 s = start;
    bool blocked = false;
    mSubSteps = 0;
    while (mSubSteps < kMostSubSteps) {
        const KvVector2 flat = Flat(target) - Flat(s);
        // Only the flat distance counts, so a long vertical fall is not split up. Written as a
        // negation, the test also ends the loop if the distance is not a number.
        if (!(flat.LengthSquared() > kSubStepLimit * kSubStepLimit)) {
            break;
        }
        KvVector3 direction = target - s;
        direction.Normalize();
        mState.mPosition = s + direction * kSubStepLength;
        blocked = CollideStep(mState.mPosition, s);
        mWorldPosition = mState.mPosition;
        MarkTransformDirty();
        // Must run before the previous offset is replaced below, because it traces the centre from
        // its old place with that offset.
        UpdateLevels(s, mState.mPosition);
        s = mState.mPosition;
        mPrevCollisionOffset = mCollisionOffset;
        ++mSubSteps;
        if (blocked) {
            break;
        }
    }
    // A blocked step ends the move where the collision left the soldier, and the rest of the way
    // to the target is dropped. Otherwise the last piece is walked here, even when it is too short
    // for the loop or there is no movement at all, so the floor is still checked.
    if (!blocked) {
        mState.mPosition = target;
        CollideStep(mState.mPosition, s);
        mWorldPosition = mState.mPosition;
        MarkTransformDirty();
        UpdateLevels(s, mState.mPosition);
    }
    RelinkToVoxels();

    const KvVector3& v = mState.mVelocity;
    float speed = 0.0f;
    if (std::fabs(v.x) >= kEpsilon || std::fabs(v.y) >= kEpsilon || std::fabs(v.z) >= kEpsilon) {
        speed = v.Length();
    }
    if (!local) {
        mSpeed = speed;
        return;
    }
    // Compared with the speed of the previous frame: going from 0 to 2.5 resets the update time,
    // while a change of 1.5 does not.
    if (std::fabs(mSpeed - speed) >= kSpeedChangeResend) {
        ResetUpdateTime();
    }
    // Set before the copy, so that the net state carries the level reached in this frame.
    mState.mLevelId = mLevel ? mLevel->mId : 0;
    mNetState = mState;
    mSpeed = speed;
}

// Turns the motion's root speed from the soldier's own axes to the world's. In the air the root
// speed is ignored and the stored air velocity carries him on.
void SimHuman::DriveVelocity() {
    if (mState.mAirborne) {
        mState.mVelocity = mAirVelocity;
        return;
    }
    KvVector3 root = mMotion->mRootSpeed;
    if (GetActivationState() != 1) {
        root = root * gIOruSimulationMgr->GetRunSpeedFactor();
    }
    KvVector2 facing(mState.mHeadingVector.x, mState.mHeadingVector.y);
    const float length = std::sqrt(facing.LengthSquared());
    // A heading vector of almost no length would divide by zero, so the x axis stands in for it.
    facing = length > kEpsilon ? facing * (1.0f / length) : KvVector2(1.0f, 0.0f);
    // A plain rotation by the heading: with facing (0, 1) a root speed of (3, 0, 0) becomes (0, 3,
    // 0).
    mState.mVelocity =
        KvVector3(root.x * facing.x - root.y * facing.y, root.x * facing.y + root.y * facing.x, root.z);
}

// Corrects the step from q to p in place and returns whether something stopped it. Without both
// levels it leaves p alone and reports no block. It may also change the levels, the airborne
// state, the fall speed and the collision offset, so calling it has effects beyond p.
bool SimHuman::CollideStep(KvVector3& p, const KvVector3& q) {
    if (!mLevel || !mCentreLevel) {
        return false;
    }
    if (!IsFinite(p)) {
        p = q;
        mCollisionOffset = mPrevCollisionOffset;
        return true;
    }
    const float dt = FrameTime();
    const float r = mCylinder2DRadius;
    const float h = mCylinder2DHeight;
    const bool peeking = mMotion->IsPeekHeld();

    // Pushed off a transition line, so that the level of the position is never in doubt.
    if (Across(mLevel, q, p) != mLevel) {
        KvTransitionLine* line = nullptr;
        if (mLevel->FindTransitionLineNear(Flat(p), kLinePush, line) && line) {
            // When mLevel is the line's first level the point moves 0.01 against the normal,
            // otherwise 0.01 along it.
            const float sign = line->mFirstLevel == mLevel ? -1.0f : 1.0f;
            p.x += sign * kLinePush * line->mNormal.x;
            p.y += sign * kLinePush * line->mNormal.y;
        }
    }
    KvVector3 c = p + mCollisionOffset;
    const KvVector3 cq = q + mPrevCollisionOffset;
    // While climbing, walls, controllers and the floor are all skipped, and only the push off the
    // transition line applies.
    if (mClimbing) {
        return false;
    }
    KvSimLevel* lc = Across(mCentreLevel, cq, c);

    bool blocked = false;
    FloorWalk last;
    // A centre that has not moved needs no wall test, except in the air, while stepping down or
    // while peeking.
    if (!(Same(c, cq) && !mState.mAirborne && !mSteppingDown && !peeking)) {
        if (mState.mAirborne) {
            // In the air the cylinder is 0.1 wider. A hit takes away the horizontal speed but does
            // not set blocked, so the fall goes on through the remaining steps.
            if (PushOutOfWalls(lc, cq, c, r + kAirWallMargin, h, true)) {
                mAirVelocity.x = 0.0f;
                mAirVelocity.y = 0.0f;
            }
        } else {
            last = Walk(mCentreLevel, cq, c, r, h, true);
            blocked = last.mBlocked;
            // One walk covers one level's floor, so a step whose centre ends on another level is
            // tested there as well.
            if (!blocked && lc != mCentreLevel) {
                last = Walk(lc, cq, c, r, h, true);
                blocked = last.mBlocked;
            }
        }
        p = c - mCollisionOffset;
    }
    if (!(Same(p, q) && !mSteppingDown && !peeking)) {
        // The feet get their own sweep with half the radius, because the centre can be offset from
        // them and pass where they do not. If they hit, their wall replaces the one noted for the
        // ledge check.
        FloorWalk feet = Walk(mLevel, q, p, r * kFeetRadiusFactor, h, true);
        KvSimLevel* reached = Across(mLevel, q, p);
        if (!feet.mBlocked && reached != mLevel) {
            feet = Walk(reached, q, p, r * kFeetRadiusFactor, h, true);
        }
        if (feet.mBlocked) {
            blocked = true;
            last = feet;
            c = p + mCollisionOffset;
        }
    }
    const bool controllerBlock = CollideWithControllers(lc ? lc->mRoom : mRoom, q, p, true);
    // Cleared only now, since both wall tests above read the value from the previous step. The
    // floor code below sets it again if he is still being lowered.
    mSteppingDown = 0;
    c = p + mCollisionOffset;

    const float now = Now();
    if (blocked && mInWater && IsLocalPlayerSoldier() && last.mEdge && last.mWall && now > mNextLedgeCheck) {
        // A bank too high to wade out over: the soldier says so, now and then.
        bool called = false;
        KvVector2 normal(last.mWall->mPlane.a, last.mWall->mPlane.b);
        const float n = std::sqrt(normal.LengthSquared());
        if (n > kEpsilon && lc) {
            normal = normal * (1.0f / n);
            // The wall faces the soldier: behind him is along its normal, back in the water.
            const KvVector3 behind(q.x + normal.x * kLedgeProbeBack, q.y + normal.y * kLedgeProbeBack, q.z);
            const KvFloorTriangle* triangle = nullptr;
            float lower = 0.0f;
            float higher = 0.0f;
            // He calls out if the floor one unit behind is lower than he is, the highest secondary
            // triangle is more than 0.75 above that floor, and the drop is steeper than 4 degrees,
            // which over one unit is about 0.07.
            if (lc->FindFloorBelow(behind, triangle, lower) && lower < q.z &&
                lc->FindHighestSecondaryTriangle(q, triangle, higher) && higher - lower > kLedgeHeight &&
                std::atan((q.z - lower) / kLedgeProbeBack) > kLedgeSlope && gKvGameMessageMgr) {
                KvGameMessage* call = KvGameMessage::Create(kMsgID_VoiceEvent);
                call->AddInt(GetId());
                call->AddInt(kLedgeVoiceEvent);
                call->AddFloat(kLedgeVoiceDelay);
                call->AddInt(GetId());
                call->AddInt(GetGlobalRandom().RangeInt(0, 100));
                call->SetRecipientsMode0(1);
                gKvGameMessageMgr->Post(call, 0);
                call->RemoveRef();
                called = true;
            }
        }
        // After a call the next check waits 30 units of game time. A check that led to none is
        // repeated after 1, so the queries do not run in each step.
        mNextLedgeCheck = now + (called ? kLedgeCallDelay : kLedgeRetryDelay);
    }
    if (blocked || controllerBlock) {
        blocked = true;
        if (!Same(c, cq)) {
            KvVector3 again = c;
            // The slid position is tested again without sliding. If the way there is still
            // blocked, as it can be in a corner, the step is undone, and the offset goes back with
            // the point so that the two stay matched.
            if (Walk(lc, cq, again, r, h, false).mBlocked) {
                p = q;
                c = q + mPrevCollisionOffset;
                mCollisionOffset = mPrevCollisionOffset;
            } else {
                // Sliding may have brought the centre onto another level than the one found at the
                // start.
                lc = Across(mCentreLevel, cq, c);
            }
        }
    }
    // For a dead soldier the floor level is traced from the centre back to the position itself.
    if (!IsAlive() && lc) {
        lc = Across(lc, c, c - mCollisionOffset);
    }

    const KvFloorTriangle* triangle = nullptr;
    float f = 0.0f;
    // The search starts 1.8 above the feet, so that higher ground ahead is found too. A floor 2.41
    // or more above them (1.8 + 0.61) is refused, and the step is undone.
    const KvVector3 probe(c.x, c.y, c.z + kFloorProbe);
    const float ceiling = c.z + kFloorProbe + kHeadMargin;
    bool landed = false;
    bool landingSound = false;
    if (lc && lc->FindFloorBelow(probe, triangle, f)) {
        if (f < ceiling) {
            if (!mState.mAirborne) {
                const float lowered = c.z - dt * mFallSpeed;
                if (lowered > f) {
                    c.z = p.z = lowered;
                    mSteppingDown = 1;
                } else {
                    c.z = p.z = f;
                    mFallSpeed = 0.0f;
                }
            } else if (c.z < f) {
                c.z = p.z = f;
            }
            if (mState.mAirborne) {
                if (c.z - f <= kLandingHeight) {
                    landed = landingSound = true;
                }
            } else if (mLandingRecovery || c.z - f <= kStepDownLimit) {
                // A drop of up to 0.85, such as a stair, is taken at once. During landing recovery
                // the depth does not matter, so he cannot start another fall.
                c.z = p.z = f;
                mFallSpeed = 0.0f;
            } else {
                mState.mAirborne = 1;
                // The fall keeps the horizontal velocity and starts with no vertical speed. The
                // start height is kept for measuring the fall on landing.
                mAirVelocity = KvVector3(mState.mVelocity.x, mState.mVelocity.y, 0.0f);
                mFallStartHeight = mState.mPosition.z;
            }
        } else {
            p = q;
            mCollisionOffset = mPrevCollisionOffset;
            mFallSpeed = 0.0f;
            mState.mAirborne = 0;
        }
    } else {
        KvSimRoom* room = lc ? lc->mRoom : mRoom;
        // With no floor on the level itself the whole room is searched.
        KvSimLevel* found = room ? room->FindFloorAt(probe, triangle, f) : nullptr;
        if (found && f < ceiling) {
            // The found level is taken over only if the centre's step does not lead off lc. This
            // also holds when lc is null, because Across then returns null.
            if (Across(lc, cq, c) == lc) {
                mLevel = found;
                mCentreLevel = found;
                lc = found;
            }
            // Unlike the branch above, a drop of up to 0.85 is not taken at once here: the soldier
            // sinks by the fall speed, step by step, until he meets the floor.
            if (!mState.mAirborne) {
                const float lowered = c.z - dt * mFallSpeed;
                if (lowered > f) {
                    c.z = lowered;
                    p.z -= dt * mFallSpeed;
                    mSteppingDown = 1;
                } else {
                    c.z = p.z = f;
                    mFallSpeed = 0.0f;
                }
            } else if (c.z < f) {
                c.z = p.z = f;
            }
            if (mState.mAirborne) {
                if (c.z - f <= kLandingHeight) {
                    landed = true;
                }
            } else if (mLandingRecovery) {
                c.z = p.z = f;
                mFallSpeed = 0.0f;
            } else if (c.z - f > kStepDownLimit) {
                mState.mAirborne = 1;
                mAirVelocity = KvVector3(mState.mVelocity.x, mState.mVelocity.y, 0.0f);
                mFallStartHeight = mState.mPosition.z;
            }
        } else {
            p = q;
            mCollisionOffset = mPrevCollisionOffset;
            // The step is undone. If the room has no floor here at all, the scene is asked for a
            // level, and only the centre level is replaced.
            if (!found && gKvSimScene) {
                const KvVector3 at = IsAlive() ? c : c - mCollisionOffset;
                if (KvSimLevel* level = gKvSimScene->FindLevelAt(at + KvVector3(0.0f, 0.0f, kFloorProbe))) {
                    mCentreLevel = level;
                }
            }
            mFallSpeed = 0.0f;
            mState.mAirborne = 0;
        }
    }

    if (landed) {
        // The landing motion clears it again.
        if (mState.mAirborne && mMotion->PlaysMotions()) {
            mLanded = 1;
        }
        mState.mAirborne = 0;
        if (landingSound) {
            const KvVector3 at = mState.mPosition + KvVector3(0.0f, 0.0f, kLandingSoundHeight);
            gIOruSoundMgr->PlaySoundAtDelayed(mInWater ? "a_msplash.wav" : "e_body_fall.wav", at,
                                              mRoom ? mRoom->mId : kSoundRoomNotLookedUp, 0.0f);
        }
        // Measured from where the fall began: from 3.0 down to 1.0 is 2.0, which is over 0.85 and
        // starts the recovery that MoveOnFoot counts down. Damage is applied only where
        // KvOwnsGroup(1) holds.
        if (mFallStartHeight - c.z > kStepDownLimit) {
            mLandingRecovery = 1;
            mMotion->mLandingRecoveryTimer = kLandingRecoveryTime;
            if (KvOwnsGroup(1)) {
                ApplyFallDamage(c.z);
            }
        }
    }
    NoteLevel(triangle);

    const KvVector3& root = mMotion->mRootSpeed;
    if (!mState.mAirborne && root.x == 0.0f && root.y == 0.0f && std::fabs(p.x - q.x) <= kEpsilon &&
        std::fabs(p.y - q.y) <= kEpsilon && q.z - p.z < kStillRise && !mMotion->mPostureTransition &&
        !mTurnInPlace && !mLandingRecovery && !mFirstStep && IsAlive()) {
        // Standing still keeps the height, so a soldier on a slope does not creep.
        p.z = q.z;
    }
    return blocked;
}

// Sweeps the soldier against the controllers that share his voxels. For the sweeps he is put into
// the given room at p, and both room and position are restored before returning. The result is
// true only if a pair that may block was hit.
bool SimHuman::CollideWithControllers(KvSimRoom* room, const KvVector3& q, KvVector3& p, bool block) {
    KvSimRoom* const savedRoom = mRoom;
    const KvVector3 savedPosition = mWorldPosition;
    if (room && room != mRoom) {
        SetRoom(room);
    }
    mWorldPosition = p;
    gKvVoxelQueryStamps.Next();
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    // Stamping himself first makes the loop skip him. The same stamp makes a controller that is
    // linked to several voxels count once per call.
    mQueryStamp = stamp;
    bool blocked = false;
    for (KvVoxelControllerLink* own = mVoxelLinks.mFirst; own; own = own->mNextOfController) {
        for (KvVoxelControllerLink* link = own->mVoxel ? own->mVoxel->mControllers.mFirst : nullptr; link;
             link = link->mNextOfVoxel) {
            KvVoxelOccupant* occupant = link->mController;
            if (!occupant || occupant->mQueryStamp == stamp) {
                continue;
            }
            occupant->mQueryStamp = stamp;
            auto* other = dynamic_cast<OruSimController*>(occupant);
            if (!other || other->mCollision2DKind == kCollisionNone) {
                continue;
            }
            bool pairBlock = block;
            float factor = 1.0f;
            auto* human = dynamic_cast<SimHuman*>(other);
            if (human) {
                if (!mBlocksHumans || !human->mBlocksHumans) {
                    // Such a pair is still swept and can still be noted as a contact, but it does
                    // not stop the soldier.
                    pairBlock = false;
                }
                if (human->mCompanyIndex == mCompanyIndex) {
                    factor = IsLocalPlayerSoldier() ? kPlayerSameCompanyFactor : kSameCompanyFactor;
                }
            }
            const float ownRadius = mCylinder2DRadius;
            const float otherRadius = other->mCylinder2DRadius;
            // Both radii shrink for the sweep, so soldiers of one company can pass closer. With
            // two radii of 0.4 the sum of 0.8 becomes 0.6, or 0.4 for the local player's soldier.
            // They are restored right after the sweep, before the loop can continue.
            mCylinder2DRadius *= factor;
            other->mCylinder2DRadius *= factor;
            const bool hit = SweepAgainstController(*other, p, q, pairBlock);
            mCylinder2DRadius = ownRadius;
            other->mCylinder2DRadius = otherRadius;
            if (!hit) {
                continue;
            }
            // A full list only stops the noting, and further hits still block. As each call uses a
            // new stamp, successive steps can note the same controller again.
            if ((human || other->IsDoor() || other->IsVehicle()) && mContactCount < kMaxContacts) {
                mContacts[mContactCount++] = other;
            }
            if (pairBlock) {
                blocked = true;
            }
        }
    }
    if (mRoom != savedRoom) {
        SetRoom(savedRoom);
    }
    mWorldPosition = savedPosition;
    return blocked;
}

bool SimHuman::PushOutOfWalls(KvSimLevel* level, const KvVector3& from, KvVector3& to, float radius,
                              float height, bool pushOut) {
    if (!level) {
        return false;
    }
    KvVector3 end = to;
    const bool hit = Walk(level, from, end, radius, height, pushOut).mBlocked;
    if (hit && pushOut) {
        // Only the flat position is taken over, so the height of the fall stays untouched. With
        // pushOut false this is a pure test.
        to.x = end.x;
        to.y = end.y;
    }
    return hit;
}

// Works out where the collision cylinder stands relative to the position. A living soldier's is
// moved only along his facing, a dead one's goes to the middle of the box, and a peeking one's
// follows the view offset.
void SimHuman::UpdateCollisionOffset() {
    const KvBoundingBox& box = mMotion->mCharacter.mBox;
    KvVector3 b = (box.mMin + box.mMax) * 0.5f;
    const bool peeking = mMotion->IsPeekHeld();
    // The stand-in character has no head bone to lean the cylinder towards.
    if (!(mMotion->mRootSpeed.x >= 0.0f || peeking) && box.mMin.x < b.x - mCylinder2DRadius) {
        // Moving backwards, the cylinder shifts until its rear meets the rear of the box. With a
        // box from -0.6 to 0.4 and a radius of 0.3 the middle is -0.1, and the result is -0.3.
        b.x = box.mMin.x + mCylinder2DRadius;
    }
    KvVector3 local(b.x, 0.0f, 0.0f);
    if (!IsAlive()) {
        local = KvVector3(b.x, b.y, 0.0f);
    } else if (peeking) {
        local = KvVector3(mMotion->mViewOffset.x, mMotion->mViewOffset.y, 0.0f);
    }
    const float c = std::cos(mState.mHeading);
    const float s = std::sin(mState.mHeading);
    // The height part is zero, which lets CollideStep give the centre and the position the same z.
    mCollisionOffset = KvVector3(local.x * c - local.y * s, local.x * s + local.y * c, 0.0f);
}

void SimHuman::UpdateLevels(const KvVector3& q, const KvVector3& p) {
    if (mLevel) {
        mLevel = Across(mLevel, q, p);
    }
    if (mCentreLevel) {
        // The start uses the previous offset and the end the current one, so a turn that only
        // swings the centre across a line is noticed too.
        mCentreLevel = Across(mCentreLevel, q + mPrevCollisionOffset, p + mCollisionOffset);
    }
    // The room follows the feet of a living soldier but the centre of a dead one. A level without
    // a room leaves the old room in place.
    KvSimLevel* level = IsAlive() ? mLevel : mCentreLevel;
    if (level && level->mRoom && level->mRoom != mRoom) {
        SetRoom(level->mRoom);
    }
}

// Despite its name, mLastLevel holds the last floor triangle, which spares the material lookup
// while he stays on it. A face without a material keeps the previous floor material.
void SimHuman::NoteLevel(const KvFloorTriangle* triangle) {
    if (!triangle || triangle == mLastLevel) {
        return;
    }
    if (triangle->mSourceFace) {
        if (const KvMaterialRecord* material = triangle->mSourceFace->GetMaterial()) {
            mFloorMaterial = material;
        }
    }
    mLastLevel = triangle;
}

bool SimHuman::HasRoomToStand() {
    if (!mLevel) {
        return true;
    }
    const KvVector3 c = mState.mPosition + mCollisionOffset;
    KvVector3 end = c;
    // Start and end are the same point, so this asks whether a cylinder of standing height fits
    // where he is now, without letting it slide aside.
    if (Walk(mLevel, c, end, mCylinder2DRadius, kStandClearance, false).mBlocked) {
        return false;
    }
    KvSimRoom* room = mCentreLevel ? mCentreLevel->mRoom : mRoom;
    if (!room) {
        return true;
    }
    KvRayHitInfo hit;
    // The sweep covers the walls, and the ray covers what hangs above him. Without a level or a
    // room there is nothing to test against, and standing is allowed.
    return !room->CastRay(KvRay(c + KvVector3(0.0f, 0.0f, kStandRayStart), KvVector3(0.0f, 0.0f, 1.0f)), hit,
                          kStandClearance, this, kStandRayMode, 1, 0);
}

// Returns the door that was noted first, or null if he touched none.
OruSimController* SimHuman::GetContactDoor() const {
    for (int32_t i = 0; i < mContactCount; ++i) {
        if (mContacts[i] && mContacts[i]->IsDoor()) {
            return mContacts[i];
        }
    }
    return nullptr;
}

OruSimController* SimHuman::GetContactVehicle() const {
    for (int32_t i = 0; i < mContactCount; ++i) {
        if (mContacts[i] && mContacts[i]->IsVehicle()) {
            return mContacts[i];
        }
    }
    return nullptr;
}
