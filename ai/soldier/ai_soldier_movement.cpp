/*
 * Turns a wish to reach or leave a point into one frame's keys and look direction for a soldier. A
 * move call faces the point, bends round a known obstacle, deals with a door, and then presses a
 * key or hands back the vehicle he touches. The avoidance reflex runs through dangers in a fixed
 * order and stops at the first one that claims the frame. The rest keeps records that outlive the
 * frame: sampled positions that reveal a stuck soldier, a trail of recent points, and the spot or
 * cover he has claimed.
 */
#include <cmath>

#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/frag_room_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/behaviors/stuck_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "objects/scenery/sim_door.h"
#include "world/paths/path_queries.h"
#include "world/primitives/cover_point.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// These are compared with the type of the top behaviour. Riding switches the avoidance reflex off,
// and the probe type makes steering use sidestep keys instead of turning.
constexpr int32_t kAIMoveTypeStuck = 7;
constexpr int32_t kAIMoveTypeProbe = 20;
constexpr int32_t kAIMoveTypeRide = 28;
constexpr float kAIMoveSteerRange = 2.0f;
constexpr float kAIMoveVehicleHalfWidth = 3.5f;
// Compared with a squared distance, so this is a radius of 15.
constexpr float kAIMoveGrenadeRadiusSquared = 225.0f;
constexpr float kAIMoveBackblastLength = 10.0f;
constexpr float kAIMoveBackblastHalfWidth = 2.0f;
constexpr float kAIMoveSoldierRadius = 0.35f;
constexpr float kAIMoveStuckSampleTime = 0.1f;
// Both limits are the square of 0.25. Because they are equal there is no band between them: each
// check finds him either still or moved.
constexpr float kAIMoveStuckStillSquared = 0.0625f;
constexpr float kAIMoveStuckMovedSquared = 0.0625f;
constexpr float kAIMoveStuckTime = 1.0f;
// The square of 1.5, the distance he may drift from a held spot before it is released.
constexpr float kAIMoveSpotReleaseSquared = 2.25f;
// A look within about six degrees of its point counts as on it.
// Long enough to carry a soldier clear of the friend he gave way to, so that clearing his line
// does not step him straight back into that friend.
constexpr float kAIMoveGaveWayMemory = 3.0f;
// Compared with the dot product of two unit vectors, which is the cosine of the angle between
// them, so no acos is needed.
constexpr float kAIMoveOnPointCosine = 0.9945f;

// Shared by all soldiers and never set back, so the log gets one stuck line in total and not one
// per soldier.
bool sAIMoveStuckReported = false;

IOruSimController* AIMoveFindController(int32_t objectId) {
    return AIFindController(objectId);
}

// A hostage or captive on top of the prisoner's stack hears who touched him.
void AIMoveTellPrisoner(AISoldier* prisoner, AISoldier* toucher) {
    // Only the top behaviour is asked. An empty stack gives null, both casts then fail, and the
    // touch is ignored.
    AIBehavior* top = prisoner->GetBehaviors()->GetTypedAt(0);
    if (auto* hostage = dynamic_cast<HostageBehavior*>(top)) {
        hostage->OnContact(prisoner, toucher);
    } else if (auto* captive = dynamic_cast<CaptiveBehavior*>(top)) {
        captive->OnContact(prisoner, toucher);
    }
}

// The left of a direction: up x d.
KvVector3 AIMoveLeftOf(const KvVector3& d) {
    // Facing +x, (1, 0), gives (0, 1), so +y is left. The side tests below all rest on this
    // handedness.
    return KvVector3(-d.y, d.x, 0.0f);
}

float AIMoveLength2(const KvVector3& v) {
    return v.x * v.x + v.y * v.y;
}

// Flattens to the ground plane as well as scaling. A vector with no flat length comes back as zero
// instead of dividing by zero, so callers' dot products with it are 0.
KvVector3 AIMoveUnit(const KvVector3& v) {
    const float length2 = AIMoveLength2(v);
    if (length2 <= 0.0f) {
        return KvVector3();
    }
    const float inverse = 1.0f / std::sqrt(length2);
    return KvVector3(v.x * inverse, v.y * inverse, 0.0f);
}

float AIMoveDot2(const KvVector3& a, const KvVector3& b) {
    return a.x * b.x + a.y * b.y;
}

// A positive angle turns to the left: (1, 0) turned by a quarter circle becomes (0, 1).
KvVector3 AIMoveRotate(const KvVector3& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return KvVector3(v.x * c - v.y * s, v.x * s + v.y * c, 0.0f);
}

} // namespace

// ---- keys ----

void AISoldier::PressForward() {
    // Keys are ORed into the frame's flags, so several presses in one frame combine and none of
    // these methods lifts a key again.
    mControls->mActionFlags |= SimHuman::kInputForward;
}

void AISoldier::PressBackward() {
    mControls->mActionFlags |= SimHuman::kInputBackward;
}

void AISoldier::PressSidestepLeft() {
    mControls->mActionFlags |= SimHuman::kInputSidestepLeft;
}

void AISoldier::PressSidestepRight() {
    mControls->mActionFlags |= SimHuman::kInputSidestepRight;
}

// Odd member numbers step left and even ones right, so neighbours in number part to different
// sides. A side recently taken in Avoid overrides the number until the memory runs out.
void AISoldier::PressClearingSidestep() {
    // By the member number alone, a soldier whose side holds a friend who does not move (a
    // player standing still) steps into him, gives way, and steps back: both keys by turns, the
    // two sidesteps cancel in the blend and he never clears his line.
    int32_t side = mHuman && mHuman->GetMemberIndex() % 2 != 0 ? -1 : 1;
    if (mGaveWaySide != 0 && Now() - mGaveWayTime <= kAIMoveGaveWayMemory) {
        side = mGaveWaySide;
    }
    if (side < 0) {
        PressSidestepLeft();
    } else {
        PressSidestepRight();
    }
}

// ---- moving toward points ----

bool AISoldier::FaceToward(const KvVector3& point, uint8_t smooth, const KvVector3* forward) {
    // Stores the wanted direction but tests the look he has now, so the result usually stays false
    // for some frames while he comes round. Callers use it to wait for the turn.
    mLooking = 0;
    const KvVector3 to = point - mBodyPoint;
    const float distance2 = AIMoveLength2(to);
    // Within 0.5 of the point its direction swings wildly with small steps. If he already faces
    // roughly along the wanted forward direction, he keeps his present heading.
    const bool nearAhead = forward && distance2 < 0.25f && AIMoveDot2(mFacing, *forward) > 0.0f;
    if (distance2 >= 0.0004f && !nearAhead) {
        mDesiredDir = AIMoveUnit(to);
        mSmoothTurn = smooth;
    }
    const KvVector3 look = AIMoveUnit(mControls->mLookDirection);
    // Closer than 0.02 on the ground there is no useful direction, so the point counts as faced.
    return distance2 < 0.0004f || AIMoveDot2(look, AIMoveUnit(to)) >= kAIMoveOnPointCosine;
}

// Returns a vehicle he is touching instead of walking into it. Null means either that he pressed
// forward or that a door holds him up, so null is no proof of movement.
OruSimController* AISoldier::MoveToward(const KvVector3& point, uint8_t perform, const KvVector3* forward) {
    FaceToward(point, 0, forward);
    const uint8_t sidestep = GetTopBehaviorType() == kAIMoveTypeProbe ? 1 : 0;
    // Must follow FaceToward, because steering overwrites the direction set there. The flag drops
    // as soon as SteerAround finds nothing more to pass.
    if (mObstacleActive) {
        mObstacleActive =
            SteerAround(mObstaclePoint, mObstacleRadius, kAIMoveSteerRange, point, sidestep) ? 1 : 0;
    } else if (mLevel && mLevel->mRoom && mLevel->mRoom->IsOutdoor()) {
        ProbeAhead(point);
    }
    // While a door is being dealt with, that method has chosen the keys, and pressing forward too
    // would work against its backing away.
    if (!HandleDoorOnWay()) {
        return nullptr;
    }
    if (perform) {
        mControls->mItemFlags |= SimHuman::kActionPerform;
    }
    if (OruSimController* vehicle = mHuman->GetContactVehicle()) {
        return vehicle;
    }
    // IsAheadOnMyWay relies on this flag: without it, nobody counts as being in his way.
    mMovingToGoal = 1;
    PressForward();
    return nullptr;
}

namespace {

// Shared by the two strafes: `side` is +1 for the right, -1 for the left.
OruSimController* AIMoveStrafeToward(AISoldier& soldier, const KvVector3& point, const KvVector3* forward,
                                     float side) {
    const KvVector3 to = point - soldier.mBodyPoint;
    const KvVector3 d = AIMoveUnit(to);
    // The side factor mirrors the vector, so for a left strafe this is his left.
    const KvVector3 right = KvVector3(soldier.mFacing.y, -soldier.mFacing.x, 0.0f) * side;
    const bool nearAhead = forward && AIMoveLength2(to) < 0.25f && AIMoveDot2(right, *forward) >= 0.0f;
    if (AIMoveLength2(to) > 0.0004f && !nearAhead) {
        soldier.mSmoothTurn = 0;
        // He turns so that the strafing side points at the goal. For a goal along +x and a right
        // strafe he faces +y, which puts +x on his right.
        soldier.mDesiredDir = AIMoveLeftOf(d) * side;
    }
    if (!soldier.HandleDoorOnWay()) {
        return nullptr;
    }
    if (OruSimController* vehicle = soldier.mHuman->GetContactVehicle()) {
        return vehicle;
    }
    soldier.mMovingToGoal = 1;
    if (side > 0.0f) {
        soldier.PressSidestepRight();
    } else {
        soldier.PressSidestepLeft();
    }
    return nullptr;
}

} // namespace

OruSimController* AISoldier::StrafeRightToward(const KvVector3& point, const KvVector3* forward) {
    return AIMoveStrafeToward(*this, point, forward, 1.0f);
}

OruSimController* AISoldier::StrafeLeftToward(const KvVector3& point, const KvVector3* forward) {
    return AIMoveStrafeToward(*this, point, forward, -1.0f);
}

void AISoldier::BackAwayFrom(const KvVector3& point) {
    // Turns first and presses back only once he faces the point. Pressed earlier, the key would
    // carry him off in some other direction.
    if (FaceToward(point, 1, nullptr)) {
        PressBackward();
    }
}

// Returns true when the way is free. The door is remembered in mDoor, so the work goes on in later
// frames even after he has backed off and no longer touches it.
bool AISoldier::HandleDoorOnWay() {
    if (auto* touched = dynamic_cast<SimDoor*>(mHuman->GetContactDoor())) {
        if (!touched->mOpen) {
            mDoor = touched;
        }
    }
    if (!mDoor) {
        return true;
    }
    const bool swinging = mDoor->IsSwinging();
    // A destroyed door or one that has finished opening is forgotten. One that is open but still
    // swinging is kept, since he must wait for it.
    if (mDoor->IsDestroyed() || (mDoor->mOpen && !swinging)) {
        mDoor = nullptr;
        return true;
    }
    const KvVector3 centre = mDoor->GetWorldCentre();
    if (swinging) {
        // Only a soldier in the door's own room backs off while it swings; otherwise he just
        // waits.
        if (mDoor->mRoom == mHuman->mRoom) {
            BackAwayFrom(centre);
        }
        return false;
    }
    FaceToward(centre, 0, nullptr);
    const KvVector3 d = mHuman->GetPosition() - centre;
    // Nearer than about 1.73 he backs off first, and he presses the perform key only from that
    // distance outward.
    if (KvVector3::Dot(d, d) < 3.0f) {
        BackAwayFrom(centre);
    } else {
        mControls->mItemFlags |= SimHuman::kActionPerform;
    }
    return false;
}

// Works on the same mDoor as HandleDoorOnWay, but it neither turns him nor checks the distance for
// a closed door, so the caller must have placed him. Call it each frame until it returns true; a
// null door continues with the one remembered.
bool AISoldier::OpenDoor(SimDoor* door) {
    if (door && !door->mOpen) {
        mDoor = door;
    }
    if (!mDoor) {
        return true;
    }
    const bool swinging = mDoor->IsSwinging();
    if (mDoor->IsDestroyed() || (mDoor->mOpen && !swinging)) {
        mDoor = nullptr;
        return true;
    }
    if (swinging) {
        if (mDoor->mRoom == mHuman->mRoom) {
            BackAwayFrom(mDoor->GetWorldCentre());
        }
        return false;
    }
    // The perform key waits until the motion reports posture 1, so the stance change and the key
    // press fall in different frames.
    if (mHuman->GetMotion().mPosture != 1) {
        SetStance(1, -0.01f);
        return false;
    }
    mControls->mItemFlags |= SimHuman::kActionPerform;
    return false;
}

// ---- steering ----

bool AISoldier::SteerAround(const KvVector3& obstacle, float radius, float range, const KvVector3& goal,
                            uint8_t sidestep) {
    KvVector3 toGoal = goal - mBodyPoint;
    toGoal.z = 0.0f;
    // With less than 1 left to the goal, bending away would only carry him past it.
    if (AIMoveLength2(toGoal) < 1.0f) {
        return false;
    }
    toGoal = AIMoveUnit(toGoal);
    const KvVector3 toObstacle = obstacle - mBodyPoint;
    // An obstacle behind the line to the goal has been passed, so it is dropped.
    if (KvVector3::Dot(toObstacle, toGoal) < 0.0f) {
        mObstacleActive = 0;
        return false;
    }
    const KvVector3& h = mHuman->mState.mHeadingVector;
    // Positive when the obstacle lies to the left of his heading. He then passes on the right;
    // dead ahead counts as right, so he passes on the left.
    const float side = toObstacle.y * h.x - toObstacle.x * h.y;
    if (sidestep) {
        if (side <= 0.0f) {
            PressSidestepLeft();
        } else {
            PressSidestepRight();
        }
        return true;
    }
    const float reach = std::sqrt(KvVector3::Dot(toObstacle, toObstacle));
    // The free space between the two bodies, clamped to 0 and range so that the angle below stays
    // between none and a quarter turn.
    const float gap = std::fmax(0.0f, std::fmin(range, reach - radius - mHuman->mCylinder2DRadius));
    // The closer he is, the harder he turns. With a range of 2, a gap of 2 gives no turn, a gap of
    // 1 gives 45 degrees and contact gives 90.
    float angle = (range - gap) * kHalfPi / range;
    if (side > 0.0f) {
        angle = -angle;
    }
    mDesiredDir = AIMoveRotate(toGoal, angle);
    return true;
}

bool AISoldier::ProbeAhead(const KvVector3& goal) {
    // The levels keep no sweep against their static obstacles yet, so nothing is ever met ahead.
    (void)goal;
    return false;
}

// ---- the avoidance reflex ----

bool AISoldier::Avoid() {
    // Returns true when the reflex has claimed the frame. The order is the priority: leaving the
    // level comes before vehicles, then the leader's throw, then backblast, and last giving way to
    // another soldier.
    const AIBehavior* topBehavior = mBehaviors->GetTypedAt(0);
    const int32_t top = topBehavior ? topBehavior->GetType() : kNoBehavior;
    if (top == kAIMoveTypeRide || IsUnrestrainedHostage()) {
        return false;
    }
    const bool active = mHuman->IsActive();
    if (active && mLevel) {
        KvVector3 p = mBodyPoint;
        // The copy p is moved to a permitted place. If none is found, he backs away from a point
        // straight ahead of him; if it shifted at all, he walks to the corrected point.
        if (!AdjustPointToLevel(p, mLevel)) {
            BackAwayFrom(mBodyPoint + mFacing);
            return true;
        }
        const KvVector3 moved = p - mBodyPoint;
        if (std::fabs(moved.x) > 0.000001f || std::fabs(moved.y) > 0.000001f ||
            std::fabs(moved.z) > 0.000001f) {
            MoveToward(p, 0, nullptr);
            return true;
        }
    }
    if (mAvoidVehicleId >= 0) {
        if (IOruSimController* vehicle = AIMoveFindController(mAvoidVehicleId)) {
            AvoidVehicle(vehicle->GetPosition(), vehicle->GetFacingDirection(), kAIMoveVehicleHalfWidth);
        }
        // Used once, so a vehicle has to be named again before he avoids it again.
        mAvoidVehicleId = -1;
        return true;
    }
    if (active && mFireTeam) {
        AISoldier* leader = mFireTeam->mLeader;
        KvVector3 from;
        KvVector3 to;
        if (leader && leader != this && leader->IsLeaderThrowing() && leader->GetThrowLine(from, to)) {
            AvoidGrenade(from, to, kPi / 4.0f, kAIMoveGrenadeRadiusSquared);
            return true;
        }
        AIPlatoon* platoon =
            gOruAIMgr ? gOruAIMgr->GetPlatoonAI(mHuman->GetCompanyIndex(), mHuman->GetPlatoonIndex())
                      : nullptr;
        if (const AISoldier* gunner = platoon ? platoon->FindNearestBackblastSoldier(this) : nullptr) {
            const KvVector3 weapon = gunner->mBodyPoint;
            // The danger strip runs 10 straight back from the gunner, opposite to his facing.
            if (AvoidBackblast(weapon, weapon - gunner->mFacing * kAIMoveBackblastLength,
                               kAIMoveBackblastHalfWidth)) {
                return true;
            }
        }
    }
    if (!mYieldTo && !mBlocker && mHuman->mContactCount == 0) {
        return false;
    }
    // The lower number has the right of way. Starting from the soldier he already yields to, only
    // a still lower number replaces that one. With priority 5 and contacts of 3 and 1, he ends up
    // yielding to 1.
    int32_t best = mYieldTo ? mYieldTo->mPassPriority : mPassPriority;
    for (int32_t i = 0; i < mHuman->mContactCount && i < 4; ++i) {
        OruSimController* contact = mHuman->mContacts[i];
        if (!contact || !contact->IsHuman() || contact->IsDead() || !gOruAIMgr) {
            continue;
        }
        AISoldier* other = gOruAIMgr->GetSoldierAIOfHuman(contact);
        if (!other || other == this) {
            continue;
        }
        // Both directions are checked, since either soldier may be heading past the other. A pair
        // can therefore note each other as blockers.
        if (other->IsAheadOnMyWay(this)) {
            other->NoteBlocker(this);
        }
        if (IsAheadOnMyWay(other)) {
            NoteBlocker(other);
        }
        if (other->mPassPriority < best) {
            best = other->mPassPriority;
            mYieldTo = other;
        } else if (other != mYieldTo && other->mPassPriority > mPassPriority) {
            // Only a soldier of a worse right of way is told to yield: told back by the one it
            // yields to, the better one would step aside as well.
            other->mYieldTo = this;
        }
        // A prisoner is picked up by a soldier of a team that a player leads.
        if (mFireTeam && !mFireTeam->mAutonomous) {
            AIMoveTellPrisoner(other, this);
        } else if (mFireTeam && other->mFireTeam && !other->mFireTeam->mAutonomous) {
            AIMoveTellPrisoner(this, other);
        }
    }
    // An inactive human still takes part in the bookkeeping above, but he does not step aside.
    if (!active) {
        mYieldTo = nullptr;
    }
    if (!mYieldTo || !mHuman->mBlocksHumans) {
        return false;
    }
    const KvVector3 otherPoint = mYieldTo->mBodyPoint;
    // A probing soldier treats the other as an obstacle and slips past him by sidestepping, still
    // aiming for his goal.
    if (top == kAIMoveTypeProbe) {
        mObstaclePoint = otherPoint;
        mObstacleRadius = kAIMoveSoldierRadius;
        mObstacleActive = SteerAround(mObstaclePoint, mObstacleRadius, kAIMoveSteerRange, mGoal, 1) ? 1 : 0;
    } else {
        KvVector3 rel = otherPoint - mBodyPoint;
        rel.z = 0.0f;
        const float ahead = AIMoveDot2(rel, mFacing);
        const float side = AIMoveDot2(rel, AIMoveLeftOf(mFacing));
        // He moves away along the axis on which the other is further off. With the other 0.2 ahead
        // and 0.4 to the left, he steps right; straight ahead, he backs up.
        if (std::fabs(ahead) <= std::fabs(side)) {
            // Remembered for PressClearingSidestep, so that its next step does not lead back into
            // the same soldier.
            mGaveWaySide = side > 0.0f ? 1 : -1;
            mGaveWayTime = Now();
            if (side > 0.0f) {
                PressSidestepRight();
            } else {
                PressSidestepLeft();
            }
        } else if (ahead > 0.0f) {
            PressBackward();
        } else {
            PressForward();
        }
    }
    // Cleared after each step, so the next frame's contacts decide afresh.
    mYieldTo = nullptr;
    return true;
}

void AISoldier::AvoidVehicle(const KvVector3& position, const KvVector3& forward, float halfWidth) {
    const KvVector3 rel = mBodyPoint - position;
    // Only a soldier inside the lane ahead of the vehicle reacts, at any distance along it.
    if (std::fabs(AIMoveDot2(rel, AIMoveLeftOf(forward))) > halfWidth || AIMoveDot2(rel, forward) < 0.0f) {
        return;
    }
    // Picks the quarter turn toward the side he is already on, the shortest way out. With the
    // vehicle driving along +y and him to its right, he looks along +x and runs.
    const float quarter = rel.x * forward.y - rel.y * forward.x <= 0.0f ? kHalfPi : -kHalfPi;
    mControls->mLookDirection = AIMoveRotate(forward, quarter);
    mLooking = 0;
    PressForward();
}

void AISoldier::AvoidGrenade(const KvVector3& from, const KvVector3& to, float cone, float radiusSquared) {
    const KvVector3 d = mBodyPoint - to;
    if (KvVector3::Dot(d, d) > radiusSquared) {
        return;
    }
    const KvVector3 t = AIMoveUnit(to - from);
    const KvVector3 u = AIMoveUnit(mBodyPoint - to);
    // The cosine of the angle at which he sees the far point against the throw direction. He is in
    // danger inside a cone that opens from that point back toward the thrower. The clamp stops
    // rounding from pushing acos out of its domain.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, -AIMoveDot2(u, t)));
    if (std::acos(cosine) > cone) {
        return;
    }
    mControls->mLookDirection = t;
    mLooking = 0;
    const KvVector3 rel = mBodyPoint - from;
    // Positive when he stands to the right of the throw line. He looks along the throw, so his
    // sidestep leads outward from it.
    if (rel.x * t.y - rel.y * t.x > 0.0f) {
        PressSidestepRight();
    } else {
        PressSidestepLeft();
    }
}

bool AISoldier::AvoidBackblast(const KvVector3& weapon, const KvVector3& end, float halfWidth) {
    const KvVector3 line = end - weapon;
    float length2 = KvVector3::Dot(line, line);
    float limit = halfWidth;
    // Once he is avoiding, the strip grows from 10 to 12 long and from 2 to 2.5 on each side.
    // Without that margin he would stop at the edge and flicker in and out.
    if (mAvoiding) {
        length2 *= 1.44f;
        limit *= 1.25f;
    }
    const KvVector3 rel = mBodyPoint - weapon;
    if (KvVector3::Dot(rel, rel) > length2) {
        return false;
    }
    const KvVector3 d = AIMoveUnit(line);
    if (AIMoveDot2(rel, d) < 0.0f || std::fabs(AIMoveDot2(rel, AIMoveLeftOf(d))) > limit) {
        return false;
    }
    // Looking the way the weapon points makes his left and right match the side test below, so he
    // leaves by the nearer edge.
    const KvVector3 back = d * -1.0f;
    mControls->mLookDirection = back;
    mLooking = 0;
    if (rel.x * back.y - rel.y * back.x <= 0.0f) {
        PressSidestepLeft();
    } else {
        PressSidestepRight();
    }
    return true;
}

bool AISoldier::IsAheadOnMyWay(const AISoldier* other) const {
    if (!mMovingToGoal || !other) {
        return false;
    }
    const KvVector3 g = mGoal - mBodyPoint;
    if (KvVector3::Dot(g, g) < 0.0001f) {
        return false;
    }
    const float inverse = 1.0f / std::sqrt(KvVector3::Dot(g, g));
    // True for anyone in the half plane toward the goal, however far to the side. Callers here ask
    // it only about soldiers in contact.
    return KvVector3::Dot(g * inverse, other->mBodyPoint - mBodyPoint) > 0.0f;
}

void AISoldier::NoteBlocker(AISoldier* other) {
    // The first blocker stays until it is cleared elsewhere, so mBlockedSince measures from the
    // first meeting and later contacts do not restart it.
    if (!mBlocker) {
        mBlocker = other;
        mBlockedSince = Now();
    }
}

// ---- stuck, trail and spot ----

void AISoldier::CheckStuck() {
    if (!mHuman->IsActive()) {
        mStuckTime = 0.0f;
        return;
    }
    const float now = Now();
    if (now - mHistoryTime > kAIMoveStuckSampleTime) {
        // Shifts from the oldest end so that no sample is overwritten before it is copied. Index 0
        // is the newest.
        for (int32_t i = kHistorySize - 1; i > 0; --i) {
            mPositionHistory[i] = mPositionHistory[i - 1];
        }
        mPositionHistory[0] = mHuman->GetPosition();
        mHistoryTime = now;
    }
    const KvVector3 moved = mPosition - mPositionHistory[kHistorySize - 1];
    const float moved2 = KvVector3::Dot(moved, moved);
    if (moved2 <= kAIMoveStuckStillSquared) {
        // Standing still counts only while a movement key is down. Without one the time is neither
        // raised nor reset, so a short pause does not wipe out what has built up.
        if (mHuman->mState.mActionFlags & SimHuman::kInputMoving) {
            mStuckTime += gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
        }
    } else if (moved2 > kAIMoveStuckMovedSquared) {
        mStuckTime = 0.0f;
    }
    if (mStuckTime < kAIMoveStuckTime) {
        return;
    }
    if (!sAIMoveStuckReported) {
        sAIMoveStuckReported = true;
        KvLog(mName.Chars() ? mName.Chars() : "", ": I'M STUCK AT ", mBodyPoint.x, " ", mBodyPoint.y, " ",
              mBodyPoint.z);
    }
    // Keeps a second stuck behaviour from being stacked on the first while the time stays over the
    // limit.
    if (GetTopBehaviorType() != kAIMoveTypeStuck) {
        mBehaviors->PushFront(new StuckBehavior(mBodyPoint));
    }
}

void AISoldier::UpdateTrail() {
    const float spacing = mLargeOutdoorLevel ? 1.5f : 1.0f;
    KvVector3 point;
    KvSimLevel* level = nullptr;
    // An empty trail or enough distance since the last point stores where he stands now. Otherwise
    // a point is added only if the trace below returns true.
    if (mTrailCount == 0 || mTrailDistance > spacing) {
        point = mBodyPoint;
        level = mLevel;
    } else {
        // Last frame's place is already the newest trail point, so storing it again would only
        // make a duplicate.
        const KvVector3 d = mPrevBodyPoint - mTrailPoints[0];
        if (std::fabs(d.x) <= 0.000001f && std::fabs(d.y) <= 0.000001f && std::fabs(d.z) <= 0.000001f) {
            return;
        }
        uint8_t climb = 0;
        const KvVector3 end(mBodyPoint.x, mBodyPoint.y, mBodyPoint.z + 0.05f);
        if (!mTrailLevels[0] || !TraceLevelPath(mTrailPoints[0], end, mTrailLevels[0], kAIMoveSoldierRadius,
                                                mHuman->mCylinder2DHeight, climb, 0, nullptr, 0)) {
            return;
        }
        // Stores last frame's place with last frame's level; the two must stay a pair.
        point = mPrevBodyPoint;
        level = mPrevLevel;
    }
    // Index 0 is the newest point. When the trail is full, the oldest one falls off the end.
    for (int32_t i = kTrailSize - 1; i > 0; --i) {
        mTrailPoints[i] = mTrailPoints[i - 1];
        mTrailLevels[i] = mTrailLevels[i - 1];
    }
    mTrailPoints[0] = point;
    mTrailLevels[0] = level;
    if (mTrailCount < kTrailSize) {
        ++mTrailCount;
    }
    mTrailDistance = 0.0f;
}

void AISoldier::ClearTrail() {
    for (KvSimLevel*& level : mTrailLevels) {
        level = nullptr;
    }
    // The count decides what is valid, so the old points may stay in their array.
    mTrailCount = 0;
    mTrailDistance = 0.0f;
}

void AISoldier::ClaimSpot(KvPathPoint* point, KvSimLevel* level, const KvVector3& position) {
    // Path points keep no occupied mark yet; the claim is the soldier's own record of it.
    mSpotLevel = level;
    mSpotPoint = position;
    mSpotPathPoint = point;
}

void AISoldier::ClaimSpot(KvCoverPoint* cover, KvSimLevel* level, const KvVector3& position) {
    // The mark sits on the cover point itself, so the previous cover must be freed before it is
    // forgotten or it would stay excluded. Claiming the same cover again skips this, and a null
    // cover simply gives up the old one.
    if (mSpotCover && mSpotCover != cover) {
        mSpotCover->mExcluded = 0;
    }
    mSpotLevel = level;
    mSpotPoint = position;
    mSpotCover = cover;
    mSpotCoverLevel = cover ? level : nullptr;
    if (cover) {
        cover->mExcluded = 1;
    }
}

void AISoldier::HoldSpot(uint8_t flag) {
    // Only this method starts the watch in CheckSpot; a claim alone does not. The place where he
    // actually stands replaces the claimed position, while a claimed cover stays marked.
    mHoldingSpot = 1;
    mSpotPoint = mBodyPoint;
    mSpotLevel = mLevel;
    mSpotFlag = flag;
}

void AISoldier::ReleaseSpot() {
    mHoldingSpot = 0;
    mSpotPathPoint = nullptr;
    if (mSpotCover) {
        mSpotCover->mExcluded = 0;
    }
    mSpotCover = nullptr;
    mSpotCoverLevel = nullptr;
}

void AISoldier::CheckSpot() {
    if (!mHoldingSpot) {
        return;
    }
    const KvVector3 d = mBodyPoint - mSpotPoint;
    // A change of level releases the spot even when he has hardly moved.
    if (KvVector3::Dot(d, d) > kAIMoveSpotReleaseSquared || mLevel != mSpotLevel) {
        ReleaseSpot();
    }
}

bool AISoldier::HasLeftGoal() const {
    // A goal at or very near the origin is taken as no goal set.
    if (KvVector3::Dot(mGoal, mGoal) < 0.1f) {
        return false;
    }
    const KvVector3 d = mBodyPoint - mGoal;
    // Roots are taken first because the limit is a difference of distances. With a closest squared
    // distance of 4 and a present distance of 7, 7 - 2 = 5 and he has left.
    return std::sqrt(KvVector3::Dot(d, d)) - std::sqrt(mGoalClosestSq) >= 5.0f;
}

bool AISoldier::IsLeaderThrowing() const {
    const auto* throwing = dynamic_cast<const AIRoomThrowBehavior*>(mBehaviors->GetTypedAt(0));
    return throwing && throwing->IsThrowing();
}

// On false, from and to are left untouched, so callers must check the result before using them.
bool AISoldier::GetThrowLine(KvVector3& from, KvVector3& to) const {
    const auto* throwing = dynamic_cast<const AIRoomThrowBehavior*>(mBehaviors->GetTypedAt(0));
    if (!throwing) {
        return false;
    }
    from = throwing->mThrowFrom;
    to = throwing->mThrowAhead;
    return true;
}
