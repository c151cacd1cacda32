/*
 * Turns orders to a fire team into behaviours on its stack, spoken lines, hand signals and
 * messages to its side. Movement, combat and formation rules each have an ordered value and a
 * value in force: the ordered setters store the first, and the Apply methods, which must be called
 * frame after frame, copy it to the second once a delay has passed. Hold, move, cover and door
 * orders skip that delay and edit the stack directly. Index 0 is the top of the stack; PushFront
 * puts a behaviour over the present one, PushBack queues it behind the others.
 */
#include <algorithm>

#include "ai/behaviors/clear_room_behavior.h"
#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/behaviors/team_cover_behavior.h"
#include "ai/behaviors/team_direct_order_to_frag_behavior.h"
#include "ai/behaviors/team_handle_opening_door_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/maths/ray.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The order types are compared with what a behaviour's GetType returns, so each must equal the
// number its behaviour reports.
constexpr int32_t kAIOrderTypeCoverArea = 19;
constexpr int32_t kAIOrderTypeTeamLocation = 30;
constexpr int32_t kAIOrderTypeTeamEngagement = 31;
constexpr int32_t kAIOrderTypeTeamInvestigation = 32;
constexpr int32_t kAIOrderTypeTeamCover = 34;
constexpr int32_t kAIOrderTypeTeamWingman = 37;
constexpr int32_t kAIOrderTypeTeamHold = 38;
constexpr int32_t kAIOrderTypeTeamPath = 45;
constexpr int32_t kAIOrderFormationLine = 1;
constexpr int32_t kAIOrderFormationWedge = 2;
constexpr int32_t kAIOrderFormationColumn = 4;
constexpr float kAIOrderDelay = 1.0f;
// 999 squared. It goes into mGoalClosestSq whenever a soldier's goal is reset to where he stands.
constexpr float kAIOrderFarGoalSquared = 998001.0f;
constexpr float kAIOrderCoverTimeAfterMove = 10.0f;
constexpr float kAIOrderDoorReach = 10.0f;
constexpr uint32_t kAIOrderDoorRayMode = 0x11;
constexpr uint32_t kAIOrderServerGroup = 1;

constexpr int32_t kAILineSpread = 11;
constexpr int32_t kAILineClosed = 12;
constexpr int32_t kAILineHoldOrdered = 6;
constexpr int32_t kAILineMoving = 7;
constexpr int32_t kAILineAdvance = 8;
constexpr int32_t kAILineRecon = 9;
constexpr int32_t kAILineAssault = 10;
constexpr int32_t kAILineAlertHold = 21;

// The enumerators are row numbers of kAIHandSignals, so the two must keep the same order.
enum AIHandSignal { kAISignalHold, kAISignalAdvance, kAISignalAssault, kAISignalSuppress };
// The second column is used when the leader's posture is 1, the first for any other posture.
constexpr const char* kAIHandSignals[4][2] = {
    {"003_tum_hndsg7", "003_tcm_hndsg7"},
    {"003_tum_hndsg1", "003_tcm_hndsg1"},
    {"003_tum_hndsg2", "003_tcm_hndsg2"},
    {"003_tum_hndsg3", "003_tcm_hndsg3"},
};

int32_t AIOrderTopType(const AIBehaviorStack* stack) {
    const AIBehavior* top = stack->GetTypedAt(0);
    // An empty stack gives -1, which equals none of the order types above, so callers can compare
    // without a null check.
    return top ? top->GetType() : -1;
}

// The remainder kept in 0 to n - 1, also for a negative value from a peer.
int32_t AIOrderWrap(int32_t value, int32_t n) {
    // The sign of % follows the dividend: -1 % 3 is -1, which becomes 2, while 7 % 3 is 1 and
    // stays.
    const int32_t r = value % n;
    return r < 0 ? r + n : r;
}

float AIOrderRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

SimHuman* AIOrderSimHuman(const AISoldier* soldier) {
    return soldier ? soldier->GetSimHuman() : nullptr;
}

bool AIOrderIsActive(IOruSimController* human) {
    // A dynamic_cast of null gives null, so a missing human counts as not active.
    const auto* object = dynamic_cast<const KvGameObject*>(human);
    return object && object->IsActive();
}

// Sends a fire-team message from the server to the players of the team's side.
void AIOrderPostTeamMessage(uint16_t id, IOruSimController* human, bool withValue, int32_t value) {
    if (!gKvGameMessageMgr || !human) {
        return;
    }
    ISimHuman* soldier = human->GetHuman();
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddULong(static_cast<uint32_t>(human->GetCompanyIndex()));
    // Without a human the platoon and team go out as -1 cast to unsigned, 0xFFFFFFFF. The order
    // company, platoon, team, then the optional value is the message's layout, and a reader has to
    // take the fields in the same order.
    message->AddULong(static_cast<uint32_t>(soldier ? soldier->GetPlatoonIndex() : -1));
    message->AddULong(static_cast<uint32_t>(soldier ? soldier->GetTeamIndex() : -1));
    if (withValue) {
        message->AddInt(value);
    }
    const uint64_t side = gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(human->GetCompanyIndex(), 0) : 0;
    // The owner of the server group is added to the side's mask, so the recipients are not empty
    // even when there is no rules manager and the side is 0.
    message->SetRecipients(side | KvSlotBit(KvGroupOwner(kAIOrderServerGroup)));
    gKvGameMessageMgr->PostIfGroupOwner(kAIOrderServerGroup, message, 0);
    // Gives up the reference held since Create; the message must not be touched after this.
    message->RemoveRef();
}

} // namespace

// ---- orders ----

void AIFireTeam::SetOrderedMovementROE(int32_t value) {
    // Wrapped to 0 to 2, so 3 from a peer becomes 0. Clearing the delay makes a new order wait its
    // full time, and as the three kinds share the field, it restarts the wait of the others too.
    mOrderedMovementROE = AIOrderWrap(value, 3);
    mROEDelay = 0.0f;
}

void AIFireTeam::SetOrderedCombatROE(int32_t value) {
    mOrderedCombatROE = AIOrderWrap(value, 3);
    mROEDelay = 0.0f;
}

void AIFireTeam::SetOrderedFormationROE(int32_t value) {
    mOrderedFormationROE = AIOrderWrap(value, 2);
    mROEDelay = 0.0f;
}

// Puts a value in force at once, without delay, speech or signal, and leaves the ordered value
// alone. Hold and advance at all costs both break off an engagement or investigation on top of the
// stack, together with what the members were doing.
void AIFireTeam::SetMovementROE(int32_t value) {
    mMovementROE = value;
    const int32_t top = AIOrderTopType(mBehaviors);
    if ((value == kMovementROEHold || value == kMovementROEAdvanceAtAllCosts) &&
        (top == kAIOrderTypeTeamEngagement || top == kAIOrderTypeTeamInvestigation)) {
        mBehaviors->Pop();
        ClearMemberBehaviors();
    }
    if (value == kMovementROEHold) {
        mBehaviors->PushFront(new TeamHoldBehavior());
    } else if (AIOrderTopType(mBehaviors) == kAIOrderTypeTeamHold) {
        mBehaviors->Pop();
    }
}

void AIFireTeam::SetCombatROE(int32_t value) {
    mCombatROE = value;
}

// True on the one call where an order comes into force. Each call adds the frame's time, and the
// sum must exceed 1.0: with frames of 0.25 the fourth call reaches exactly 1.0 and still waits,
// and the fifth returns true. Without a clock nothing is added and the order keeps waiting. The
// caller must then copy the ordered value, or the wait begins again.
bool AIFireTeam::ROEDelayElapsed(int32_t ordered, int32_t inForce) {
    if (ordered == inForce) {
        return false;
    }
    mROEDelay += gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    if (mROEDelay <= kAIOrderDelay) {
        return false;
    }
    mROEDelay = 0.0f;
    return true;
}

void AIFireTeam::GiveHandSignal(int32_t signal) {
    SimHuman* human = AIOrderSimHuman(mLeader);
    // No signal for a leader with no able mate to see it, nor for one who is in a looping motion
    // or not active.
    if (CountAbleMembers() <= 1 || !human || human->mLoopMotion != 0 || !human->IsActive()) {
        return;
    }
    const int32_t crouched = human->GetMotion().mPosture == 1 ? 1 : 0;
    human->SetOneShotMotion(MotionIndexOf(KvString(kAIHandSignals[signal][crouched])));
}

int32_t AIFireTeam::CountAbleMembers() const {
    return static_cast<int32_t>(
        std::count_if(mMembers.begin(), mMembers.end(), [](const auto& member) { return member->IsAble(); }));
}

// Empties the members' own stacks; the team's stack is untouched.
void AIFireTeam::ClearMemberBehaviors() {
    for (const auto& member : mMembers) {
        member->GetBehaviors()->Clear();
    }
}

void AIFireTeam::PushHold(AISoldier* player) {
    auto* hold = new TeamHoldBehavior();
    // With a player the team holds without being told to take cover, and his goal becomes the spot
    // where he stands. Null means no player gave the order.
    hold->mTakeCover = player == nullptr;
    if (player) {
        player->mGoal = player->GetBodyPoint();
        player->mGoalClosestSq = kAIOrderFarGoalSquared;
    }
    if (AIOrderTopType(mBehaviors) == kAIOrderTypeTeamWingman) {
        // A hold laid over a wingman order would uncover it again later, so the whole stack is
        // emptied first. Other behaviours stay below the hold and wait.
        mBehaviors->Clear();
    }
    mBehaviors->PushFront(hold);
}

void AIFireTeam::ApplyOrderedFormationROE() {
    ++mROEApplications;
    if (!ROEDelayElapsed(mOrderedFormationROE, mFormationROE)) {
        return;
    }
    // In force even without a leader, but then no line is spoken and no shape is set.
    mFormationROE = mOrderedFormationROE;
    if (!mLeader) {
        return;
    }
    if (mFormationROE == kFormationROEClosed) {
        Say(kAILineClosed, -1, AIOrderRandom(0.0f, 1.0f));
        SetFormation(kAIOrderFormationColumn);
    } else if (mFormationROE == kFormationROESpread) {
        Say(kAILineSpread, -1, AIOrderRandom(0.0f, 1.0f));
        SetFormation(kAIOrderFormationWedge);
    }
}

void AIFireTeam::ApplyMovementROE(AISoldier* player) {
    if (!ROEDelayElapsed(mOrderedMovementROE, mMovementROE)) {
        return;
    }
    bool said = false;
    // While a hold is on top, index 1 is the behaviour it covers. mMovementROE is still the old
    // value here, so the test below means that the team is leaving a hold with a move waiting.
    auto* waiting = dynamic_cast<TeamLocationBehavior*>(mBehaviors->GetTypedAt(1));
    if (mMovementROE == kMovementROEHold && waiting) {
        Say(kAILineMoving, -1, AIOrderRandom(1.0f, 2.0f));
        // The moving line stands in for the advance line, which is skipped further down.
        said = true;
        // Laid out again from where the team stands once the hold above it goes.
        waiting->mStarted = false;
    }
    mMovementROE = mOrderedMovementROE;
    if (mMovementROE == kMovementROEHold) {
        PushHold(player);
    }
    if (!mLeader) {
        return;
    }
    mLeader->mLooking = 0;
    switch (mMovementROE) {
    case kMovementROEHold:
        GiveHandSignal(kAISignalHold);
        // An autonomous team takes up the hold with the signal alone, without a spoken line or
        // team event.
        if (!mAutonomous) {
            Say(kAILineHoldOrdered, -1, AIOrderRandom(0.0f, 1.0f));
            PostTeamEvent(0);
        }
        break;
    case kMovementROEAdvance:
        PostTeamEvent(1);
        if (!said) {
            Say(kAILineAdvance, -1, AIOrderRandom(0.0f, 1.0f));
        }
        GiveHandSignal(kAISignalAdvance);
        break;
    default:
        if (!said) {
            Say(kAILineAdvance, -1, AIOrderRandom(0.0f, 1.0f));
            PostTeamEvent(2);
        }
        GiveHandSignal(kAISignalAdvance);
        break;
    }
}

void AIFireTeam::ApplyCombatROE() {
    if (!ROEDelayElapsed(mOrderedCombatROE, mCombatROE)) {
        return;
    }
    mCombatROE = mOrderedCombatROE;
    if (!mLeader) {
        return;
    }
    mLeader->mLooking = 0;
    switch (mCombatROE) {
    case kCombatROERecon: {
        Say(kAILineRecon, -1, AIOrderRandom(0.0f, 1.0f));
        PostTeamEvent(3);
        ApplyFormationROE();
        if (!AIOrderIsActive(mLeader->GetHuman())) {
            break;
        }
        for (const auto& member : mMembers) {
            const int32_t top = AIOrderTopType(member->GetBehaviors());
            // Only members with an empty stack or an area to cover change stance; the others are
            // busy with a behaviour of their own.
            if (top < 0 || top == kAIOrderTypeCoverArea) {
                // One step up but not past 1: stance 0 becomes 1, 1 stays, and 2 comes down to 1.
                member->SetStance(std::min(member->mStance + 1, 1), AIOrderRandom(0.25f, 0.75f));
            }
        }
        break;
    }
    case kCombatROEAssault:
        Say(kAILineAssault, -1, AIOrderRandom(0.0f, 1.0f));
        PostTeamEvent(4);
        ApplyFormationROE();
        GiveHandSignal(kAISignalAssault);
        break;
    default:
        Say(kAILineAssault, -1, AIOrderRandom(0.0f, 1.0f));
        PostTeamEvent(5);
        // This case sets the line directly, while the other two go through ApplyFormationROE.
        SetFormation(kAIOrderFormationLine);
        GiveHandSignal(kAISignalSuppress);
        break;
    }
}

void AIFireTeam::OrderHold(AISoldier* player) {
    ++mHoldOrders;
    Say(kAILineAlertHold, -1, AIOrderRandom(1.0f, 2.0f));
    PostTeamEvent(7);
    PostTeamEvent(0);
    PushHold(player);
    if (AISoldier* first = GetMember(0)) {
        // Ordered value and value in force are set together, so ROEDelayElapsed finds no
        // difference and ApplyMovementROE does not push a second hold. The message carries the
        // same value to the side.
        mMovementROE = kMovementROEHold;
        mOrderedMovementROE = kMovementROEHold;
        AIOrderPostTeamMessage(kMsgID_OrderMovementROE, first->GetHuman(), true, kMovementROEHold);
    }
}

void AIFireTeam::ClearWaypoints() {
    KvLog(GetName(), ": sending clear waypoints message");
    if (AISoldier* first = GetMember(0)) {
        // With withValue false the last argument is not sent; the message holds company, platoon
        // and team only.
        AIOrderPostTeamMessage(kMsgID_ClearWaypoints, first->GetHuman(), false, 0);
    }
}

void AIFireTeam::OrderMove(const KvVector3& position, bool replace) {
    ++mMoveOrders;
    // Stored before the checks below, so the fields record the order even when the leader cannot
    // carry it out.
    mMovePosition = position;
    mMoveReplace = replace;
    if (AIOrderTopType(mBehaviors) == kAIOrderTypeTeamWingman) {
        mBehaviors->Clear();
        // Clear has emptied the whole stack, so a team under a hold rule gets its hold back, and
        // the move queued below waits behind it.
        if (mMovementROE == kMovementROEHold) {
            mBehaviors->PushFront(new TeamHoldBehavior());
            if (mLeader) {
                mLeader->mGoal = mLeader->GetBodyPoint();
                mLeader->mGoalClosestSq = kAIOrderFarGoalSquared;
            }
        }
    }
    if (!mLeader || !mLeader->IsAble()) {
        return;
    }
    if (TeamCoverBehavior* cover = FindLastTeamCover()) {
        // The deepest cover lies ahead of the new move, so it is given a set duration.
        cover->mDuration = kAIOrderCoverTimeAfterMove;
    }
    // Must come before the PushBack below: the line is spoken only when the team had nothing to
    // do.
    if (!mAutonomous && mBehaviors->IsEmpty()) {
        Say(kAILineMoving, -1, AIOrderRandom(1.0f, 2.0f));
    }
    auto* move = new TeamLocationBehavior();
    move->mTarget = KvVector3(position.x, position.y, position.z + 1.0f);
    move->mReportArrival = replace;
    mBehaviors->PushBack(move);
    // Runs the stack at once, so the move's fields have to be filled in before this.
    mBehaviors->UpdateFireTeam(this);
}

// Walks the stack from the top to its end and keeps the latest match, so the result is the deepest
// team cover, or null when there is none.
TeamCoverBehavior* AIFireTeam::FindLastTeamCover() const {
    TeamCoverBehavior* last = nullptr;
    for (int32_t i = 0; AIBehavior* b = mBehaviors->GetTypedAt(i); ++i) {
        if (b->GetType() == kAIOrderTypeTeamCover) {
            last = dynamic_cast<TeamCoverBehavior*>(b);
        }
    }
    return last;
}

// Takes back the deepest move, which is the one queued last, since OrderMove adds at the back. In
// a stack of move, cover, move, cover the deepest move is at 2: the cover at 1 gets duration 0,
// the cover at 3 and the move at 2 are removed, and the first move stays with its cover. The
// members keep their behaviours because another move is left.
void AIFireTeam::CancelLastMove() {
    ++mCancelledMoves;
    int32_t deepest = -1;
    int32_t moves = 0;
    AIBehavior* above = nullptr;
    AIBehavior* previous = nullptr;
    for (int32_t i = 0; AIBehavior* b = mBehaviors->GetTypedAt(i); ++i) {
        if (b->GetType() == kAIOrderTypeTeamLocation || b->GetType() == kAIOrderTypeTeamPath) {
            deepest = i;
            above = previous;
            ++moves;
        }
        previous = b;
    }
    if (deepest < 0) {
        return;
    }
    if (above && above->GetType() == kAIOrderTypeTeamCover) {
        // The cast relies on the type number just checked.
        static_cast<TeamCoverBehavior*>(above)->mDuration = 0.0f;
    }
    const AIBehavior* below = mBehaviors->GetTypedAt(deepest + 1);
    if (below && below->GetType() == kAIOrderTypeTeamCover) {
        // Removed before the move itself: taking out the move first would shift this cover to
        // index deepest.
        mBehaviors->RemoveAt(deepest + 1);
    }
    mBehaviors->RemoveAt(deepest);
    // That was the only move, so what the members were doing is dropped too.
    if (moves == 1) {
        ClearMemberBehaviors();
    }
}

void AIFireTeam::OrderCover(const KvVector3& direction, float tolerance) {
    mCoverDirection = direction;
    mCoverTolerance = tolerance;
    if (AIOrderTopType(mBehaviors) == kAIOrderTypeTeamWingman) {
        mBehaviors->Clear();
    }
    if (!mLeader || !mLeader->IsAble()) {
        return;
    }
    auto* cover = new TeamCoverBehavior();
    // The centre is where the leader stands when the order is given, even though the cover is
    // queued behind earlier moves.
    cover->mCentre = mLeader->GetBodyPoint();
    cover->mFacing = direction;
    cover->mArc = tolerance;
    cover->mHoldDirection = 1;
    mBehaviors->PushBack(cover);
}

// Casts a ray from the leader's eye along his aim, 10 units far. Only what the ray reports is
// looked at: if that is not a door, the result is null and nothing behind it is searched.
IOruSimController* AIFireTeam::FindDoorInView() const {
    IOruSimController* leader = mLeader ? mLeader->GetHuman() : nullptr;
    SimHuman* human = AIOrderSimHuman(mLeader);
    if (!leader || !human || !human->mRoom) {
        return nullptr;
    }
    KvRayHitInfo hit;
    const KvVector3 origin = human->GetEyePoint();
    const KvVector3 direction = leader->GetAimDirection();
    if (!human->mRoom->CastRay(KvRay(origin, direction), hit, kAIOrderDoorReach, human, kAIOrderDoorRayMode,
                               1, 0)) {
        return nullptr;
    }
    auto* struck = dynamic_cast<IOruSimController*>(hit.mController);
    return struck && struck->IsDoor() ? struck : nullptr;
}

// Carries out a door order for a leader who is alive and not active. Mode 0 handles the door and
// then clears the room, 1 only handles the door, 3 only throws a grenade, and 4 throws and then
// clears; other modes are ignored.
void AIFireTeam::OrderDoorAction(bool ordered, int32_t argument, int32_t mode) {
    mDoorOrderFlag = ordered;
    mDoorArgument = argument;
    mDoorMode = mode;
    IOruSimController* leader = mLeader ? mLeader->GetHuman() : nullptr;
    if (!leader || AIOrderIsActive(leader) || leader->IsDead()) {
        return;
    }
    if (mode != 0 && mode != 1 && mode != 3 && mode != 4) {
        return;
    }
    // The order acts on the portal of the door the player looks at.
    IOruSimController* inView = FindDoorInView();
    const OruSimController* seen = inView ? inView->GetOruSimController() : nullptr;
    // A door may have no portal; then there is nothing to act on and the order ends.
    KvSimPortal* portal = seen && seen->mPortals.GetCount() > 0 ? seen->mPortals[0] : nullptr;
    if (!portal) {
        return;
    }
    // The door id comes from a client: it stands only for a door of that portal.
    int32_t doorId = argument;
    // -1 means that no door was named and passes unchecked. A bad id loses only the door, not the
    // order: mode 0 goes on with -1, while mode 1 needs a door and stops below.
    if (argument != -1 && !(AIDoorOfId(argument) && AIPortalHolds(portal, AIFindController(argument)))) {
        KvLog(GetName(), ": door order ", mode, " names no door of ", portal->mName, " (", argument,
              "), its door dropped");
        doorId = -1;
    }
    if (mode == 1 && doorId < 0) {
        return;
    }
    // Pushed first so that it ends up under the behaviour pushed next: the door or the grenade
    // comes first, and the clearing follows.
    if (mode == 0 || mode == 4) {
        auto* clear = new ClearRoomBehavior();
        clear->SetPortal(portal);
        clear->SetDoorId(doorId);
        mBehaviors->PushFront(clear);
    }
    if (mode == 0 || mode == 1) {
        auto* handle = new TeamHandleOpeningDoorBehavior();
        handle->SetPortal(portal);
        handle->mDoorId = doorId;
        handle->mDoorTag = mode;
        mBehaviors->PushFront(handle);
    } else {
        auto* frag = new TeamDirectOrderToFragBehavior();
        frag->SetPortal(portal);
        frag->mDoorId = doorId;
        frag->mGrenadeKind = mode;
        mBehaviors->PushFront(frag);
    }
}
