/*
 * Steers a fire team around the member a player controls, with one state machine in mState.
 * UpdateFireTeam looks for the leader each time; without one it clears the members' stacks,
 * reports done and leaves a hold, a cover or a forward watch behind. With one it forms up,
 * follows, counts how long he stands still and then spreads the wingmen out. CoverLeaderView and
 * ProbeTowardContact are called apart from that update and set mState too; later updates bring the
 * wingmen back through FormUp when he moves. mLeaderPos and mLeaderLevel are what his movement is
 * measured against.
 */
#include "ai/behaviors/team_wingman_behavior.h"

#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/behaviors/team_cover_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/maths/ray.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object.h"
#include "objects/human/sim_human.h"
#include "simulation/oru_sim_controller.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kWingTypeMoveInFormation = 3;
constexpr int32_t kWingTypeCoverArea = 19;
constexpr int32_t kWingTypeTeamHold = 38;
constexpr float kWingViewReach = 10.0f;
constexpr float kWingViewClear = 5.0f;
constexpr float kWingBeside = 1.0f;
constexpr float kWingProbeStep = 5.0f;
constexpr float kWingMinStep = 0.5f;
constexpr float kWingSnapTolerance = 0.000001f;
constexpr float kWingRaise = 1000.0f;
constexpr float kWingCone = kPi / 6.0f;
constexpr float kWingMountCone = kPi / 4.0f;
constexpr uint32_t kWingRayMode = 0x11;

float WingNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float WingDistance2(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

// A null human, or one that is no game object, counts as inactive. Callers that look for the
// leader therefore test for null first, since inactive is their mark of a player's soldier.
bool WingIsActive(IOruSimController* human) {
    const auto* object = dynamic_cast<const KvGameObject*>(human);
    return object && object->IsActive();
}

// The soldier a player steers and who is alive: the last of them in member order leads.
AISoldier* WingFindLeader(const AIFireTeam* team) {
    AISoldier* leader = nullptr;
    for (const auto& member : team->mMembers) {
        IOruSimController* human = member->GetHuman();
        if (human && !WingIsActive(human) && !human->IsDead()) {
            leader = member.get();
        }
    }
    return leader;
}

// His stack is free for the team's requests: empty, or only following or watching.
bool WingIsFree(const AISoldier* soldier) {
    const AIBehavior* top = soldier->GetBehaviors()->GetTypedAt(0);
    return !top || top->GetType() == kWingTypeMoveInFormation || top->GetType() == kWingTypeCoverArea;
}

CoverAreaBehavior* WingCover(const KvVector3& point, const KvVector3& direction, float cone) {
    CoverAreaBehavior* cover = CoverAreaBehavior::Create();
    cover->mPoint = point;
    cover->mCoverDir = direction;
    cover->mConeAngle = cone;
    return cover;
}

ProbeBehavior* WingProbe(const KvVector3& target, float distance) {
    auto* probe = new ProbeBehavior();
    probe->mTarget = target;
    probe->mMaxDistance = distance;
    return probe;
}

// Hands back the length as well as the direction. A zero vector gives a zero direction and length
// 0 instead of a division by zero, so dot products with it come out as 0.
KvVector3 WingUnit(const KvVector3& v, float& length) {
    length = std::sqrt(KvVector3::Dot(v, v));
    return length > 0.0f ? v * (1.0f / length) : KvVector3();
}

bool WingSnapToLevel(KvVector3& point) {
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
    return level && level->GetFloorPoint(point, point);
}

// The point level with the leader along his view, settled on the floor; false when none holds it.
bool WingSettle(KvVector3& goal) {
    if (!gIOruSimulationMgr->DropToFloor(goal)) {
        return false;
    }
    KvVector3 snapped = goal;
    if (!WingSnapToLevel(snapped)) {
        return false;
    }
    // When the level's floor point differs from the first drop, the goal takes that point and is
    // dropped again from 1000 above it, so the final height still comes from DropToFloor.
    if (std::fabs(snapped.x - goal.x) > kWingSnapTolerance ||
        std::fabs(snapped.y - goal.y) > kWingSnapTolerance ||
        std::fabs(snapped.z - goal.z) > kWingSnapTolerance) {
        goal = KvVector3(snapped.x, snapped.y, snapped.z + kWingRaise);
        return gIOruSimulationMgr->DropToFloor(goal);
    }
    return true;
}

} // namespace

void TeamWingmanBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mLeaderPos);
    out.WriteF32(mStillTime);
    out.WriteI32(mState);
    out.WriteI32(mLeaderId);
}

void TeamWingmanBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mLeaderPos);
    mStillTime = in.ReadF32();
    mState = in.ReadI32();
    mLeaderId = in.ReadI32();
    // A leader who stands in a level differs from this null, so a team loaded while watching,
    // covering or probing counts him as moved and forms up on its first update, unless it is on
    // hold.
    mLeaderLevel = nullptr;
    EndRead(in);
}

void TeamWingmanBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    AISoldier* leader = WingFindLeader(team);
    *done = leader ? 0 : 1;
    if (!leader) {
        AISoldier* mounted = nullptr;
        for (const auto& member : team->mMembers) {
            // Everyone loses his orders before the team gets its new task; CoverForward below must
            // stay after this loop, or its orders would be wiped. The first member found with a
            // parent is remembered as the mounted one.
            member->GetBehaviors()->Clear();
            IOruSimController* human = member->GetHuman();
            if (!mounted && human && human->GetParent()) {
                mounted = member.get();
            }
        }
        if (team->mMovementROE == kMovementROEHold) {
            // A hold already waiting beneath is uncovered when this behaviour ends, so a second
            // one is not stacked on it.
            if (!mNext || mNext->GetType() != kWingTypeTeamHold) {
                *push = new TeamHoldBehavior();
            }
            return;
        }
        if (mounted) {
            IOruSimController* mount = mounted->GetHuman()->GetParent();
            auto* cover = new TeamCoverBehavior();
            cover->mCentre = mount->GetPosition();
            cover->mFacing = mount->GetFacingDirection();
            // The arc is a quarter of pi, 45 degrees, around the mount's own facing.
            cover->mArc = kWingMountCone;
            cover->mReturnToCentre = 1;
            *push = cover;
            return;
        }
        team->CoverForward();
        return;
    }
    team->SetLeader(leader);
    MatchLeaderStance(team, leader);
    bool idle = false;
    for (const auto& member : team->mMembers) {
        // One able wingman with an empty stack is enough to form the whole team up again, whatever
        // the state; so is a change of leader, told by his object id.
        idle = idle || (member.get() != leader && member->IsAble() && member->GetBehaviors()->IsEmpty());
    }
    if (leader->mHumanObjectId != mLeaderId || idle) {
        mState = kFormUp;
    }
    const KvVector3 p = leader->GetBodyPoint();
    // The squared limit of 0.25 means 0.5 m: a shift of 0.4 m gives 0.16 and does not count, 0.6 m
    // gives 0.36 and does. A change of level counts at any distance.
    const bool moved = WingDistance2(p, mLeaderPos) > kMovedSquared || leader->mLevel != mLeaderLevel;
    switch (mState) {
    case kFormUp:
        // On hold FormUp returns without touching mState, so the team stays in kFormUp and tries
        // again at each update until the order changes.
        FormUp(team, leader);
        mLeaderPos = p;
        mLeaderLevel = leader->mLevel;
        break;
    case kFollowing:
        // While following, mLeaderPos is from the previous update, so the limit of 0.0025 allows
        // 0.05 m per update, not 0.05 m over the whole stand.
        if (AreWingmenClose(leader, team) && WingDistance2(p, mLeaderPos) < kStillSquared) {
            mStillTime += gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
            if (mStillTime >= kStillBeforeWatch) {
                team->CoverAllRound();
                mState = kWatching;
            }
        } else {
            // Only an unbroken stand counts: stops between walks do not add up to a halt.
            mStillTime = 0.0f;
        }
        // Renewed only in this state and in kFormUp. Once the watch begins the position stays
        // fixed, so slow drifting adds up until it passes the 0.5 m limit.
        mLeaderPos = p;
        mLeaderLevel = leader->mLevel;
        break;
    case kWatching:
    case kCoveringView:
        if (moved || !AreWingmenClose(leader, team)) {
            FormUp(team, leader);
        }
        break;
    case kProbing:
        // Distance to the leader is not tested here as it is for the watch: a probe may lead a
        // wingman beyond 7.5 m, and that alone must not call him back.
        if (moved) {
            FormUp(team, leader);
        }
        break;
    default:
        break;
    }
}

void TeamWingmanBehavior::FormUp(AIFireTeam* team, AISoldier* leader) {
    if (team->mMovementROE == kMovementROEHold || !leader) {
        return;
    }
    leader->mFormationSlot = 0;
    uint32_t slot = 1;
    for (const auto& member : team->mMembers) {
        // The clearing comes before the checks, so the leader and members who cannot follow lose
        // their orders too.
        member->GetBehaviors()->Clear();
        IOruSimController* human = member->GetHuman();
        if (member.get() == leader || !human || human->IsDead() || !member->IsAble()) {
            continue;
        }
        MoveInFormationBehavior* follow = MoveInFormationBehavior::Create();
        follow->SetLeader(leader);
        member->GetBehaviors()->PushFront(follow);
        // The slot number rises only for a member who gets the order, which leaves no gaps: with a
        // leader, a dead man and an able one, the able one takes slot 1.
        member->mFormationSlot = slot++;
        member->mLooking = 0;
    }
    mState = kFollowing;
    mStillTime = 0.0f;
    mLeaderId = leader->mHumanObjectId;
}

void TeamWingmanBehavior::CoverLeaderView(AIFireTeam* team, AISoldier* leader) {
    SimHuman* human = leader ? leader->GetSimHuman() : nullptr;
    // The half second of standing is asked for only while following; in the other states the
    // request goes straight on to the interval check.
    if (!human || (mState == kFollowing && mStillTime < kSettleTime)) {
        return;
    }
    const float now = WingNow();
    if (now - mLastCoverTime < kRequestInterval) {
        return;
    }
    // Stamped before anyone is given an order, so a request that finds no free wingman also uses
    // up the interval. Refused requests return above and do not prolong it.
    mLastCoverTime = now;
    const KvVector3 eye = human->GetViewPoint();
    const KvVector3 d = human->GetAimDirection();
    float flat = 0.0f;
    // The view turned a quarter clockwise on the ground: looking along (0, 1, 0) gives (1, 0, 0).
    // It measures how far a wingman stands to the side.
    const KvVector3 right = WingUnit(KvVector3(d.y, -d.x, 0.0f), flat);
    float reach = kWingViewReach;
    bool clear = true;
    KvSimRoom* room = leader->mLevel ? leader->mLevel->mRoom : nullptr;
    if (room && room->IsOutdoor()) {
        const KvVector3 from = human->GetCurrentFirearm() ? human->GetMuzzlePoint() : eye;
        KvRayHitInfo hit;
        // A hit shortens the reach of the cover point. The way is clear only from 5 m on and if
        // the hit names no other room: a hit at 4 m gives reach 4 and no advance, no hit leaves
        // reach 10 and a clear way.
        if (room->CastRay(KvRay(from, d), hit, kWingViewReach, human, kWingRayMode, 1, 0)) {
            reach = hit.mDistance;
            clear = !(hit.mDistance < kWingViewClear) && (!hit.mRoom || hit.mRoom == room);
        }
    } else {
        clear = false;
    }
    const KvVector3 at = leader->GetBodyPoint();
    for (const auto& member : team->mMembers) {
        AISoldier* soldier = member.get();
        if (soldier == leader || !soldier->IsAble() || !WingIsFree(soldier)) {
            continue;
        }
        const KvVector3 own = soldier->GetBodyPoint();
        const KvVector3 rel = at - own;
        const float along = KvVector3::Dot(d, rel);
        const KvVector3 ahead = own + reach * d;
        // Only a wingman more than 1 m behind and more than 1 m to the side moves up, and he keeps
        // his own lane. With the view along x, the leader at (12, 3) and him at (8, 1), along is
        // 4, the side offset 2 and the goal (12, 1).
        if (clear && along > kWingBeside && std::fabs(KvVector3::Dot(right, rel)) > kWingBeside) {
            soldier->GetBehaviors()->Clear();
            soldier->GetBehaviors()->PushFront(WingCover(ahead, d, kWingCone));
            KvVector3 goal = own + along * d;
            // The cover was pushed first, so it lies beneath the probe and is what remains when
            // the probe goes. If no floor is found for the goal, he simply covers from where he
            // is.
            if (WingSettle(goal)) {
                soldier->GetBehaviors()->PushFront(WingProbe(goal, along));
            }
            continue;
        }
        // A wingman already covering is only turned to the new view; the others have their stack
        // replaced.
        auto* cover = dynamic_cast<CoverAreaBehavior*>(soldier->GetBehaviors()->GetTypedAt(0));
        if (cover) {
            cover->SetCoverDirection(soldier, d);
        } else {
            soldier->GetBehaviors()->Clear();
            soldier->GetBehaviors()->PushFront(WingCover(ahead, d, kWingCone));
        }
    }
    mState = kCoveringView;
}

void TeamWingmanBehavior::ProbeTowardContact(AIFireTeam* team, AISoldier* leader,
                                             IOruSimController* contact) {
    if (!leader || !contact || !contact->IsHuman()) {
        return;
    }
    const KvSimRoom* room = leader->mLevel ? leader->mLevel->mRoom : nullptr;
    if (!room || !room->IsOutdoor() || (mState == kFollowing && mStillTime < kSettleTime)) {
        return;
    }
    const float now = WingNow();
    if (now - mLastCloseTime < kRequestInterval) {
        return;
    }
    // This request has its own time stamp, so a view cover request in the same second does not
    // block it. It is spent even when the contact turns out to have no soldier AI.
    mLastCloseTime = now;
    const AISoldier* seen = gOruAIMgr ? gOruAIMgr->GetSoldierAIOfHuman(contact) : nullptr;
    if (!seen) {
        return;
    }
    const KvVector3 l = seen->GetBodyPoint();
    const KvVector3 lead = leader->GetBodyPoint();
    bool gave = false;
    for (const auto& member : team->mMembers) {
        AISoldier* soldier = member.get();
        if (soldier == leader || !soldier->IsAble() || !WingIsFree(soldier)) {
            continue;
        }
        const KvVector3 own = soldier->GetBodyPoint();
        float dist = 0.0f;
        float toContact = 0.0f;
        const KvVector3 u = WingUnit(lead - own, dist);
        const KvVector3 v = WingUnit(l - own, toContact);
        float step = 0.0f;
        // Toward the leader's side the probe may go 5 m beyond the leader's distance: 4 m off
        // gives 9. Away from him only the rest of 5 m is left: 3 m off gives 2, and from 5 m on
        // the wingman is passed over.
        if (KvVector3::Dot(u, v) > 0.0f) {
            step = kWingProbeStep + dist;
        } else if (dist >= kWingProbeStep) {
            continue;
        } else {
            step = kWingProbeStep - dist;
        }
        // A remainder of 0.5 m or less, as for a wingman 4.7 m off, is not worth an order and
        // leaves his stack as it is.
        if (step > kWingMinStep) {
            soldier->GetBehaviors()->Clear();
            soldier->GetBehaviors()->PushFront(WingCover(l, KvVector3(1.0f, 0.0f, 0.0f), kWingCone));
            soldier->GetBehaviors()->PushFront(WingProbe(l, step));
            gave = true;
        }
    }
    // If nobody was sent, the state stays as it was and the stand goes on being counted.
    if (gave) {
        mState = kProbing;
    }
}

void TeamWingmanBehavior::Suspend(AIFireTeam* team) {
    mState = kWatching;
    for (const auto& member : team->mMembers) {
        IOruSimController* human = member->GetHuman();
        if (human && !WingIsActive(human) && !human->IsDead()) {
            // The leader's present place becomes the new reference, so the next update does not
            // take an older position for a move and undo the scatter at once.
            mLeaderPos = member->GetBodyPoint();
            mLeaderLevel = member->mLevel;
            return;
        }
    }
}

bool TeamWingmanBehavior::AreWingmenClose(const AISoldier* leader, const AIFireTeam* team) const {
    // With fewer than two able members the answer is false, so the still time cannot build up to a
    // watch.
    if (!leader || team->CountAbleMembers() < 2) {
        return false;
    }
    const KvVector3 at = leader->GetBodyPoint();
    for (const auto& member : team->mMembers) {
        if (member.get() == leader || !member->IsAble()) {
            continue;
        }
        // A wingman in another level counts as apart even within 7.5 m, whose square is 56.25.
        if (member->mLevel != leader->mLevel || WingDistance2(member->GetBodyPoint(), at) > kCloseSquared) {
            return false;
        }
    }
    return true;
}

// Runs at each update that has a leader, before the state is looked at, so the wingmen take his
// posture on hold as well. Each draws his own random value for the change.
void TeamWingmanBehavior::MatchLeaderStance(AIFireTeam* team, const AISoldier* leader) {
    SimHuman* human = leader->GetSimHuman();
    if (!human || team->CountAbleMembers() < 1) {
        return;
    }
    const int32_t posture = human->GetMotion().mPosture;
    for (const auto& member : team->mMembers) {
        if (member.get() != leader && member->IsAble()) {
            member->SetStance(posture, GetGlobalRandom().RangeFloat(0.25f, 0.75f));
        }
    }
}
