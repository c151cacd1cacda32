/*
 * Moves a fire team to a target in one of two ways. In the plain way the point man walks there and
 * the others follow in formation; in bounds he probes ahead while they cover, then he covers while
 * they run up, and this repeats until he is there. UpdateFireTeam drives it all, and mStarted is
 * the switch: while it is false the move is laid out, and clearing it asks for a new layout. The
 * orders and alert level are saved at each layout, and a later difference makes the move start
 * over.
 */
#include "ai/behaviors/team_location_behavior.h"

#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/behaviors/team_do_action_behavior.h"
#include "ai/behaviors/team_investigation_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/game_object.h"
#include "objects/human/sim_human.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr int32_t kTeamLocTypeLocation = 1;
constexpr int32_t kTeamLocTypeMoveInFormation = 3;
constexpr int32_t kTeamLocTypeStuck = 7;
constexpr int32_t kTeamLocTypeFragRoom = 22;
constexpr int32_t kTeamLocTypeFlashbangRoom = 23;
// The type ids here are compared with what GetType returns. 32 is also the second argument of
// TeamInvestigationBehavior's AIBehaviorOf base, so the two must change together.
constexpr int32_t kTeamLocTypeTeamInvestigation = 32;
constexpr int32_t kTeamLocRunning = 2;
constexpr int32_t kTeamLocCrouched = 1;
constexpr int32_t kTeamLocInCombat = 3;
constexpr float kTeamLocAtOnce = -0.01f;
constexpr float kTeamLocCoverCone = kPi / 6.0f;
constexpr float kTeamLocSignalPause = 2.0f;
constexpr float kTeamLocTraceRadiusScale = 0.1f;
constexpr uint8_t kTeamLocServerGroup = 1;

// Squared, so the limits it is compared with must be squared as well; callers take the root where
// they need metres.
float TeamLocDistance2(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

// A null human, or one that is not a game object, counts as not active, because the cast then
// gives null.
bool TeamLocIsActive(IOruSimController* human) {
    const auto* object = dynamic_cast<const KvGameObject*>(human);
    return object && object->IsActive();
}

// Gives -1 for an empty stack, which matches none of the type ids above.
int32_t TeamLocTopType(const AISoldier* soldier) {
    const AIBehavior* top = soldier->GetBehaviors()->GetTypedAt(0);
    return top ? top->GetType() : -1;
}

// A soldier held by a captor, a hostage taker, a ride or his own flight keeps that behaviour: the
// team's move gives him no work and takes none away.
bool TeamLocMayOrder(const AISoldier* soldier) {
    return soldier->IsAble() && !soldier->HasExclusiveBehavior();
}

float TeamLocRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

// A soldier with a locked gait keeps it, whatever the move would like.
void TeamLocSetGait(AISoldier* soldier, int32_t gait) {
    if (!soldier->mGaitLocked) {
        soldier->mGait = gait;
    }
}

void TeamLocSetGoal(AISoldier* soldier, const KvVector3& goal) {
    soldier->mGoal = goal;
    // The closest distance belongs to the old goal, so it is reset whenever the goal is replaced.
    soldier->mGoalClosestSq = TeamLocationBehavior::kAnywhereSquared;
}

// Gives posture 0 when there is no soldier or no human, so callers need no check of their own.
int32_t TeamLocPosture(const AISoldier* soldier) {
    SimHuman* human = soldier ? soldier->GetSimHuman() : nullptr;
    return human ? human->GetMotion().mPosture : 0;
}

// A threat whose object lives; a record whose object is gone is passed by as well.
const ThreatRecord* TeamLocNearestLivingThreat(const AIFireTeam* team, const KvVector3& point) {
    const ThreatRecord* nearest = nullptr;
    float best = 0.0f;
    for (const ThreatRecord& threat : team->mThreats) {
        IOruSimController* c = AIFindController(static_cast<int32_t>(threat.mObjectId));
        if (!c || c->IsDead()) {
            continue;
        }
        const float d2 = TeamLocDistance2(threat.mPosition, point);
        // At equal distance the earlier record wins. The result points into the team's own threat
        // list, so it must not be kept once that list may have changed.
        if (!nearest || d2 < best) {
            nearest = &threat;
            best = d2;
        }
    }
    return nearest;
}

CoverAreaBehavior* TeamLocCover(const KvVector3& point, const KvVector3& direction, float cone) {
    CoverAreaBehavior* cover = CoverAreaBehavior::Create();
    cover->mPoint = point;
    cover->mCoverDir = direction;
    cover->mConeAngle = cone;
    return cover;
}

KvVector3 TeamLocFlatDirection(const KvVector3& from, const KvVector3& to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // From (0,0) to (3,4) the result is (0.6, 0.8, 0). When both points share x and y there is no
    // direction, and the x axis is given instead of dividing by zero.
    return length > 0.0f ? KvVector3(dx / length, dy / length, 0.0f) : KvVector3(1.0f, 0.0f, 0.0f);
}

// Starts the one-shot motion without looking whether another is playing, so both callers first
// check that none is.
void TeamLocHandSignal(SimHuman* human, const char* standing, const char* crouched) {
    const bool low = human->GetMotion().mPosture == kTeamLocCrouched;
    human->SetOneShotMotion(MotionIndexOf(KvString(low ? crouched : standing)));
}

} // namespace

// The saved orders and alert level go into the stream because a move that is under way compares
// them with the team's on its next update. Read takes the fields in this same order.
void TeamLocationBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mTarget);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteU8(mBoundDone ? 1 : 0);
    out.WriteI32(mSavedMovementOrder);
    out.WriteI32(mSavedEngagementMode);
    out.WriteI32(mSavedContactLevel);
    out.WriteU8(mReportArrival ? 1 : 0);
    out.WriteU8(mPairMode ? 1 : 0);
    out.WriteU8(mBounding ? 1 : 0);
}

void TeamLocationBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mTarget);
    mStarted = in.ReadU8() != 0;
    mBoundDone = in.ReadU8() != 0;
    mSavedMovementOrder = in.ReadI32();
    mSavedEngagementMode = in.ReadI32();
    mSavedContactLevel = in.ReadI32();
    mReportArrival = in.ReadU8() != 0;
    mPairMode = in.ReadU8() != 0;
    mBounding = in.ReadU8() != 0;
    EndRead(in);
}

// The first member whose human is missing or not active decides by whether he has left his goal;
// those after him are not asked. A move not yet laid out, or a team without such a member, goes
// on.
bool TeamLocationBehavior::CanContinue(AIFireTeam* team) {
    if (!mStarted) {
        return true;
    }
    for (const auto& member : team->mMembers) {
        if (!TeamLocIsActive(member->GetHuman())) {
            return !member->HasLeftGoal();
        }
    }
    return true;
}

// Runs in three stages: settle who leads and how the team may move, look after a move already laid
// out, or else lay one out. Where the first stage clears mStarted, the new layout follows in this
// same call; where the second does, it waits for the next update.
void TeamLocationBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    *done = 0;
    AISoldier* first = team->GetMember(0);
    if (!first || !first->GetHuman()) {
        return;
    }
    const int32_t able = team->CountAbleMembers();
    AISoldier* player = team->FindPlayerMember();

    // Pair mode is for exactly two able soldiers of a commanded team. A player or the loss of a
    // man ends it and starts the move over, while entering it leaves a running move as it is and
    // takes effect at the next bounding layout.
    if (mPairMode && (player || able < 2)) {
        mStarted = false;
        mPairMode = false;
    } else if (able == 2 && !team->mAutonomous && (!mStarted || team->mCombatROE == mSavedEngagementMode)) {
        mPairMode = true;
    }
    if (mBounding && (player || able < 2)) {
        mStarted = false;
        mBounding = false;
    }
    const bool boundingHolds = mBounding && !player && able >= 2;
    // An able player is made point man, and the move starts over because the others were set to
    // follow someone else.
    if (!boundingHolds && player && player->IsAble() && player != team->mLeader) {
        mStarted = false;
        team->SetLeader(player);
    }
    // Remembers that bounding was given up in this call. Without it the layout further down could
    // choose bounding again at once under the same orders.
    bool dropped = false;
    if (mBounding) {
        for (const auto& member : team->mMembers) {
            // Bounding needs every able member to be on a large outdoor level; one who is not is
            // enough to end it.
            if (member->IsAble() && !member->mLargeOutdoorLevel) {
                mBounding = false;
                mStarted = false;
                dropped = true;
                break;
            }
        }
    }

    if (mStarted) {
        // Only a rise in the alert level counts. Saved at 1, a level of 2 starts the move over,
        // while a fall to 0 lets it go on.
        if (team->mCombatROE != mSavedEngagementMode || team->mMovementROE != mSavedMovementOrder ||
            team->mAlertLevel > mSavedContactLevel) {
            mStarted = false;
            return;
        }
        if (!mChildren->IsEmpty()) {
            mChildren->UpdateFireTeam(team);
        }
        // Arrival and the next half of a bound are judged only once the members are idle, so steps
        // still being carried out are not cut short.
        if (team->AreMembersIdle()) {
            AISoldier* pointMan = team->mLeader;
            if (HasTeamArrived(team)) {
                Arrive(team, done, push);
                return;
            }
            // The second half of a bound: the probe is over, so the point man covers and the
            // others run up. mBoundDone keeps this to once per bound, and LayOutMove clears it for
            // the next.
            if (mBounding && !mBoundDone && able > 1) {
                CoverAfterBound(team);
                MoveToBoundingPositions(team);
                mBoundDone = true;
                ApplyMoveModes(player, team);
                return;
            }
            if (IsPointManNear(team)) {
                // Close enough: the followers are still closing up.
            } else if (pointMan && pointMan->GetHuman() && !TeamLocIsActive(pointMan->GetHuman()) &&
                       TeamLocTopType(pointMan) == kTeamLocTypeLocation) {
                // The player walks the point man's way himself.
            } else {
                // Stopped short of the target: laid out again next frame.
                mStarted = false;
            }
        }
        ApplyMoveModes(player, team);
        return;
    }

    for (const auto& member : team->mMembers) {
        if (TeamLocMayOrder(member.get())) {
            member->GetBehaviors()->Clear();
        }
    }
    // Saved before the layout, since the choice of bounding just below and the later stances read
    // the saved values and not the team's.
    mSavedMovementOrder = team->mMovementROE;
    mSavedEngagementMode = team->mCombatROE;
    mSavedContactLevel = team->mAlertLevel;
    // Recon bounds at any alert level, Suppress only once the level is above 0. A team in Suppress
    // at level 0 therefore walks in formation.
    mBounding = !player && !dropped &&
                (mSavedEngagementMode == kCombatROERecon ||
                 (mSavedEngagementMode == kCombatROESuppress && mSavedContactLevel > 0));
    if (able < 2) {
        mBounding = false;
    }
    // Formation 3 is not kept for the move unless it is locked: a team of two members gets 1 and
    // other sizes get 4. The slots are worked out again to match.
    if (team->mFormation == 3 && !team->mFormationLocked) {
        team->SetFormation(team->GetMemberCount() == 2 ? 1 : 4);
        team->UpdateFormationSlots();
    }
    // False means that no walk to the target could be set. True also covers a leader who cannot be
    // ordered now; mStarted then stays false and the layout is tried again on the next update.
    if (LayOutMove(team, player)) {
        IOruSimController* human = first->GetHuman();
        ISimHuman* soldier = human ? human->GetHuman() : nullptr;
        AIPlatoon* platoon = soldier && gOruAIMgr ? gOruAIMgr->GetPlatoonAI(human->GetCompanyIndex(),
                                                                            soldier->GetPlatoonIndex())
                                                  : nullptr;
        if (platoon) {
            platoon->RenumberTeamOrder(team);
        }
        return;
    }
    KvLog(team->GetName(), ": WARNING -- this move command was invalid, ending team location command");
    *done = 1;
    // A move given up as invalid still sends the arrival message when one was asked for, but
    // without the voice line and team event that Arrive adds.
    if (mReportArrival) {
        SendArrivalMessage(team);
    }
}

// Ends the move and frees the members. A commanded team with a charge point within kChargeReach of
// the target, and an active member with ammo, is handed a follow-up action there through push.
void TeamLocationBehavior::Arrive(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    *done = 1;
    for (const auto& member : team->mMembers) {
        if (TeamLocMayOrder(member.get())) {
            member->GetBehaviors()->Clear();
        }
    }
    if (!team->mAutonomous) {
        const KvVector3* charge = gIOruSimulationMgr->FindChargePointNear(mTarget, kChargeReach);
        if (charge && team->FindActiveMemberWithAmmo()) {
            auto* action = new TeamDoActionBehavior();
            action->mTarget = *charge;
            *push = action;
        }
    }
    if (!mReportArrival) {
        return;
    }
    SendArrivalMessage(team);
    // Another move of the same type further down means that this was a stop on the way. The
    // message has gone out by then, but the voice line, the event and the crouch are kept for the
    // last move.
    for (const AIBehavior* below = mNext; below; below = below->mNext) {
        if (below->GetType() == mType) {
            return;
        }
    }
    team->Say(kVoiceArrived, -1, TeamLocRandom(1.0f, 2.0f));
    team->PostTeamEvent(kReportArrived);
    for (const auto& member : team->mMembers) {
        if (!member->IsAble() || !TeamLocIsActive(member->GetHuman())) {
            continue;
        }
        const KvSimRoom* room = member->mLevel ? member->mLevel->mRoom : nullptr;
        if (room && room->IsOutdoor()) {
            member->SetStance(kTeamLocCrouched, kTeamLocAtOnce);
        }
    }
}

bool TeamLocationBehavior::LayOutMove(AIFireTeam* team, AISoldier* player) {
    if (!team->mLeader || !TeamLocMayOrder(team->mLeader)) {
        // Nothing is laid out without a leader who can take orders. Returning true keeps the
        // caller from ending the command as invalid.
        return true;
    }
    const AIBehavior* teamTop = team->GetBehaviors()->GetTypedAt(0);
    const auto* investigation = teamTop && teamTop->GetType() == kTeamLocTypeTeamInvestigation
                                    ? dynamic_cast<const TeamInvestigationBehavior*>(teamTop)
                                    : nullptr;
    // The investigation has already made its grenade thrower the leader, so while the throw is
    // pending the point man must not be changed.
    const bool fragPending = investigation && investigation->mThrowGrenade;
    if (!player && !fragPending) {
        // On a large outdoor level the member nearest the target takes the lead, and the slots are
        // assigned anew from where he stands. Elsewhere the present leader keeps it.
        AISoldier* candidate =
            team->mLeader->mLargeOutdoorLevel ? team->FindNearestMember(mTarget) : team->mLeader;
        if (candidate && candidate != team->mLeader) {
            team->SetLeader(candidate);
            team->AssignFormationSlots(candidate->GetBodyPoint(), mTarget);
        }
    }
    team->mLeader->GetBehaviors()->Clear();
    if (mBounding) {
        float range = kProbeRange;
        if (mPairMode) {
            if (AISoldier* far = team->FindFarthestMember(mTarget)) {
                team->SetLeader(far);
                AISoldier* near = team->FindNearestMember(mTarget);
                if (near && near != far) {
                    // In a pair the rear man goes first and has to pass his partner, so the gap is
                    // added to his range. With the partner 10 m ahead he may go kProbeRange plus
                    // 10 m, which ends about kProbeRange beyond him.
                    range += std::sqrt(TeamLocDistance2(near->GetBodyPoint(), far->GetBodyPoint()));
                }
            }
        }
        AISoldier* pointMan = team->mLeader;
        auto* probe = new ProbeBehavior();
        probe->mTarget = mTarget;
        probe->mMaxDistance = range;
        probe->mStopOnContact = 0;
        pointMan->GetBehaviors()->PushFront(probe);
        TeamLocSetGoal(pointMan, mTarget);
        if (team->CountAbleMembers() > 1) {
            SimHuman* human = pointMan->GetSimHuman();
            // The signal is left out in a pair, and also when the human is inactive or already
            // playing a one-shot motion, which it would replace.
            if (!mPairMode && human && human->GetOneShotMotion() == 0 && human->IsActive()) {
                TeamLocHandSignal(human, "003_tum_hndsg5", "003_tcm_hndsg5");
            }
            const KvVector3 d = TeamLocFlatDirection(pointMan->GetBodyPoint(), mTarget);
            for (const auto& member : team->mMembers) {
                if (member.get() == pointMan || !TeamLocMayOrder(member.get())) {
                    continue;
                }
                // While the point man probes, the others cover the living threat nearest to
                // themselves, or the target if there is none, with the cone turned along the way
                // to the target.
                const ThreatRecord* threat = TeamLocNearestLivingThreat(team, member->GetBodyPoint());
                member->GetBehaviors()->Clear();
                member->GetBehaviors()->PushFront(
                    TeamLocCover(threat ? threat->mPosition : mTarget, d, kTeamLocCoverCone));
            }
        }
    } else {
        LocationBehavior* walk = LocationBehavior::Create();
        if (!walk->SetLocation(mTarget)) {
            // The walk has not been put on a stack yet, so it must be released here.
            walk->Release();
            return false;
        }
        team->mLeader->GetBehaviors()->PushFront(walk);
        TeamLocSetGoal(team->mLeader, mTarget);
        mBoundDone = false;
        FollowPointMan(team);
    }
    mStarted = true;
    mBoundDone = false;
    return true;
}

// Numbers the followers from 1 in member order, with the point man at 0. A member who may not be
// ordered is passed over and uses up no number: if member 1 leads and member 2 is held, member 0
// gets slot 1 and member 3 gets slot 2.
void TeamLocationBehavior::FollowPointMan(AIFireTeam* team) {
    AISoldier* pointMan = team->mLeader;
    if (team->GetMemberCount() < 2 || !pointMan) {
        return;
    }
    pointMan->mFormationSlot = 0;
    uint32_t slot = 1;
    for (const auto& member : team->mMembers) {
        if (member.get() == pointMan || !TeamLocMayOrder(member.get())) {
            continue;
        }
        member->mFormationSlot = slot++;
        member->GetBehaviors()->Clear();
        MoveInFormationBehavior* follow = MoveInFormationBehavior::Create();
        follow->SetLeader(pointMan);
        member->GetBehaviors()->PushFront(follow);
        TeamLocSetGoal(member.get(), mTarget);
        member->mLooking = 0;
    }
}

void TeamLocationBehavior::CoverAfterBound(AIFireTeam* team) {
    AISoldier* pointMan = team->mLeader;
    if (!pointMan) {
        return;
    }
    pointMan->GetBehaviors()->Clear();
    const ThreatRecord* threat = TeamLocNearestLivingThreat(team, pointMan->GetBodyPoint());
    IOruSimController* human = pointMan->GetHuman();
    const KvVector3 view = human ? human->GetAimDirection() : pointMan->mFacing;
    // Cover goes on first and the signal pause on top of it, so after the two-second delay he is
    // left with the cover task.
    pointMan->GetBehaviors()->PushFront(
        TeamLocCover(threat ? threat->mPosition : mTarget, view, kTeamLocCoverCone));
    SimHuman* character = pointMan->GetSimHuman();
    if (character && character->GetOneShotMotion() == 0 && character->IsActive()) {
        pointMan->mLooking = 0;
        pointMan->GetBehaviors()->PushFront(new DelayBehavior(kTeamLocSignalPause));
        TeamLocHandSignal(character, "003_tum_hndsg1", "003_tcm_hndsg1");
    }
}

// Sends each follower running to his formation slot, provided it can be reached from the point
// man's trail. Otherwise he goes to a point on that trail, which the point man has already walked.
void TeamLocationBehavior::MoveToBoundingPositions(AIFireTeam* team) {
    AISoldier* pointMan = team->mLeader;
    if (team->GetMemberCount() < 2 || !pointMan) {
        return;
    }
    const float radius = kTeamLocTraceRadiusScale * KvSimSettings::Get().mWalkerRadius;
    for (const auto& member : team->mMembers) {
        if (member.get() == pointMan || !TeamLocMayOrder(member.get())) {
            continue;
        }
        member->GetBehaviors()->Clear();
        const auto slot = static_cast<int32_t>(member->mFormationSlot);
        KvVector3 goal = team->GetSlot(member->mFormationSlot);
        KvVector3 fallback = member->GetBodyPoint();
        // The slot number also picks the trail point, so slot 2 falls back on trail point 2. If
        // the trail is too short for it, the fallback is where the follower stands now and the
        // path is not traced.
        if (slot < pointMan->GetTrailCount()) {
            fallback = pointMan->GetTrailPoint(slot);
            KvSimLevel* level = pointMan->GetTrailLevel(slot);
            const SimHuman* character = member->GetSimHuman();
            const float height = character ? character->mCylinder2DHeight : 1.8f;
            uint8_t climb = 0;
            const KvFloorTriangle* floor = nullptr;
            float floorHeight = 0.0f;
            // The order matters: floorHeight is filled in by FindFloorBelow, which runs only when
            // there is a level and the trace did not return true. The else branch is therefore the
            // one place where the height may be used.
            if (!level || TraceLevelPath(fallback, goal, level, radius, height, climb, 0, nullptr, 1) ||
                !level->FindFloorBelow(goal, floor, floorHeight)) {
                goal = fallback;
            } else {
                goal.z = floorHeight;
            }
        }
        // A last check for both cases: a goal that lies on no level is replaced by the fallback.
        if (!gKvSimScene || !gKvSimScene->FindLevelAt(goal)) {
            goal = fallback;
        }
        LocationBehavior* walk = LocationBehavior::Create();
        walk->SetLocation(goal);
        walk->mSetMoveMode = true;
        walk->mMoveMode = kTeamLocRunning;
        member->GetBehaviors()->PushFront(walk);
        TeamLocSetGoal(member.get(), goal);
        member->SetStance(mSavedEngagementMode == kCombatROERecon ? kTeamLocCrouched : 0, kTeamLocAtOnce);
        member->mLooking = 0;
    }
}

// Counts as arrived when there is no leader. Otherwise a leader with a human must be within
// kArrivedSquared of the target, and if that human is not active, his own arrival settles it
// without waiting for the others.
bool TeamLocationBehavior::HasTeamArrived(AIFireTeam* team) const {
    const AISoldier* pointMan = team->mLeader;
    if (!pointMan) {
        return true;
    }
    if (IOruSimController* human = pointMan->GetHuman()) {
        if (TeamLocDistance2(pointMan->GetBodyPoint(), mTarget) > kArrivedSquared) {
            return false;
        }
        if (!TeamLocIsActive(human)) {
            return true;
        }
    }
    // After the second half of a bound formation slots do not matter. The team is there once no
    // living member has a walk, a formation move, a room grenade or a stuck task on top of his
    // stack.
    if (mBounding && mBoundDone) {
        for (const auto& member : team->mMembers) {
            IOruSimController* human = member->GetHuman();
            if (!human || human->IsDead()) {
                continue;
            }
            switch (TeamLocTopType(member.get())) {
            case kTeamLocTypeLocation:
            case kTeamLocTypeMoveInFormation:
            case kTeamLocTypeFragRoom:
            case kTeamLocTypeFlashbangRoom:
            case kTeamLocTypeStuck:
                return false;
            default:
                break;
            }
        }
        return true;
    }
    for (const auto& member : team->mMembers) {
        IOruSimController* human = member->GetHuman();
        if (member.get() == pointMan || !human || human->IsDead()) {
            continue;
        }
        // In a plain move a follower must both report being in formation, if that is his present
        // task, and stand within reach of his slot. Dead members are not waited for.
        const auto* follow =
            dynamic_cast<const MoveInFormationBehavior*>(member->GetBehaviors()->GetTypedAt(0));
        if (follow && !follow->mInFormation) {
            return false;
        }
        if (TeamLocDistance2(member->GetBodyPoint(), team->GetSlot(member->mFormationSlot)) >
            kFormationReachSquared) {
            return false;
        }
    }
    return true;
}

// A point man who is missing or has no human counts as near, so the caller waits and does not lay
// out the move again.
bool TeamLocationBehavior::IsPointManNear(AIFireTeam* team) const {
    const AISoldier* pointMan = team->mLeader;
    if (!pointMan || !pointMan->GetHuman()) {
        return true;
    }
    return TeamLocDistance2(pointMan->GetBodyPoint(), mTarget) <= kArrivedSquared;
}

void TeamLocationBehavior::ApplyMoveModes(AISoldier* player, AIFireTeam* team) {
    const int32_t able = team->CountAbleMembers();
    // In a bound, gaits and stances are left alone until the second half has begun and two
    // soldiers are able. Otherwise one able soldier is enough.
    if (mBounding ? !(mBoundDone && able >= 2) : able < 1) {
        return;
    }
    AISoldier* pointMan = team->mLeader;
    // Makes the able members run and take the posture of the one they follow, each after his own
    // random delay of 0.25 to 0.75, so they do not all change at once.
    const auto followLead = [&](const AISoldier* lead) {
        const int32_t posture = TeamLocPosture(lead);
        for (const auto& member : team->mMembers) {
            if (member.get() == lead || !member->IsAble()) {
                continue;
            }
            TeamLocSetGait(member.get(), kTeamLocRunning);
            member->SetStance(posture, TeamLocRandom(0.25f, 0.75f));
        }
    };
    if (player) {
        followLead(player);
        return;
    }
    const int32_t pointTop = pointMan ? TeamLocTopType(pointMan) : -1;
    // While the point man deals with a room by frag or flashbang, the team matches his posture in
    // the way it would a player's.
    if (pointTop == kTeamLocTypeFragRoom || pointTop == kTeamLocTypeFlashbangRoom) {
        followLead(pointMan);
        return;
    }
    for (const auto& member : team->mMembers) {
        AISoldier* soldier = member.get();
        if (!mBounding && mSavedEngagementMode == kCombatROERecon) {
            TeamLocSetGait(soldier, 1);
            soldier->SetStance(kTeamLocCrouched, kTeamLocAtOnce);
            continue;
        }
        // After the second half of a bound has begun, the point man is covering, so his gait and
        // stance are left to that.
        if (!soldier->IsAble() || (soldier == pointMan && mBoundDone)) {
            continue;
        }
        IOruSimController* human = soldier->GetHuman();
        const OruSimController* object = human ? human->GetOruSimController() : nullptr;
        // Running needs the soldier's own alert level at 3, and besides that either a team level
        // of 0 or the order to advance at all costs. A soldier at 3 in a team at 2 under Hold
        // keeps gait 1.
        const bool rush = object && object->mAlertLevel == kTeamLocInCombat &&
                          (team->mAlertLevel == 0 || team->mMovementROE == kMovementROEAdvanceAtAllCosts);
        TeamLocSetGait(soldier, rush ? kTeamLocRunning : 1);
        if (mSavedEngagementMode != kCombatROERecon) {
            // Outside Recon a soldier crouches while he is suppressed and returns to stance 0 once
            // his suppression level is back at 0.
            soldier->SetStance(soldier->mSuppressionLevel == 0 ? 0 : kTeamLocCrouched, kTeamLocAtOnce);
        } else {
            soldier->SetStance(kTeamLocCrouched, kTeamLocAtOnce);
        }
    }
}

void TeamLocationBehavior::SendArrivalMessage(AIFireTeam* team) const {
    if (!mReportArrival || !gKvGameMessageMgr) {
        return;
    }
    // The address is soldier 0's: a team without his human has nobody to name it by.
    AISoldier* first = team->GetMember(0);
    IOruSimController* human = first ? first->GetHuman() : nullptr;
    ISimHuman* soldier = human ? human->GetHuman() : nullptr;
    if (!soldier) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_TeamArrived);
    message->AddULong(static_cast<uint32_t>(human->GetCompanyIndex()));
    message->AddULong(static_cast<uint32_t>(soldier->GetPlatoonIndex()));
    message->AddULong(static_cast<uint32_t>(soldier->GetTeamIndex()));
    // Without a rules manager the recipient mask is 0. The three values added above go in as
    // company, platoon and team, and a reader has to take them in that order.
    message->SetRecipients(gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(human->GetCompanyIndex(), 1) : 0);
    gKvGameMessageMgr->PostIfGroupOwner(kTeamLocServerGroup, message, 0);
    // Gives up the reference that came with Create, so the message must not be used after this.
    message->RemoveRef();
}
