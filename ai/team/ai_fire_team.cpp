/*
 * Runs a fire team's frame and its saved record. A frame refreshes the threats, counts the
 * members, makes sure there is a leader, and then takes one of two ways: a directed team looks for
 * investigations to start, a commanded one applies its orders and follows the player. The team's
 * behaviour stack, the formation slots and the members are updated after that, in this order, so
 * members act on what was decided in the same frame. Early returns cut this short for empty teams,
 * teams whose first member has no human, and teams that are wholly down. Load and Save must list
 * the same fields in the same order.
 */
#include "ai/team/ai_fire_team.h"

#include <cmath>

#include "ai/behaviors/team_investigation_behavior.h"
#include "ai/behaviors/team_wingman_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/team/ai_unit_records.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "framework/objects/clock.h"
#include "simulation/oru_sim_controller.h"
#include "world/scene/sim_scene.h"

namespace {

// Shared by all teams: the constructor hands out the next number, and pass priorities use it to
// keep teams apart.
int32_t sAIFireTeamOrderCounter = 0;

constexpr int32_t kAITypeTeamEngagement = 31;
constexpr int32_t kAITypeTeamPatrolZone = 33;
constexpr int32_t kAITypeTeamWingman = 37;
constexpr int32_t kAITypeTeamHold = 38;
constexpr int32_t kAITypeTeamPath = 45;
constexpr int32_t kAIHighestAlertLevel = 3;
constexpr int32_t kAIHighestFormation = 4;
constexpr float kAIInvestigateMaxAge = 20.0f;
constexpr float kAIInvestigateRangeSquared = 22500.0f;
constexpr float kAIContactWindow = 15.0f;
constexpr float kAIVoiceInterval = 2.0f;
constexpr int32_t kAIHitsForContactLine = 15;
constexpr int32_t kAILineInvestigate = 20;
constexpr int32_t kAILineContact = 30;
constexpr int32_t kAILineContacts = 31;
constexpr int32_t kAIEventContact = 11;

float AINow() {
    // Without a clock the time reads 0, so code that subtracts times still gets a number.
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Gives -1 when there is no behaviour at the top, which callers rely on as a value that matches no
// type.
int32_t AITopType(const AIBehaviorStack* stack) {
    const AIBehavior* top = stack->GetTypedAt(0);
    return top ? top->GetType() : -1;
}

// A field that indexes a table must lie within it; anything else is a damaged record.
int32_t AIReadIndex(KvBinaryReader& in, int32_t highest) {
    // A value outside 0 to highest is still returned, but the reader is marked failed, so a caller
    // must look at the reader before trusting the field. The range test is skipped once a read has
    // failed, which avoids a second report.
    const int32_t value = in.ReadI32();
    if (in.Ok() && (value < 0 || value > highest)) {
        in.ReportDamage("AIFireTeam");
        in.SetFailed();
    }
    return value;
}

// slot + scale x order + scale, wrapping rather than overflowing for a number a save gave.
int32_t AIPassPriority(int32_t slot, int32_t scale, int32_t order) {
    // Slot 2 in the team with order number 3 gets 2 + 300 + 100 = 402 at scale 100. The extra
    // scale keeps the team with number 0 from starting at 0, and teams do not overlap while slot
    // numbers stay below the scale.
    const uint32_t value = static_cast<uint32_t>(slot) +
                           static_cast<uint32_t>(scale) * static_cast<uint32_t>(order) +
                           static_cast<uint32_t>(scale);
    return static_cast<int32_t>(value);
}

} // namespace

int32_t AIFireTeamOrderCounter() {
    return sAIFireTeamOrderCounter;
}

// Places the slots one unit apart along x until a formation is laid out, and gives each a sector
// angle of 15 degrees in radians.
AIFireTeam::AIFireTeam() : mOrderNumber(sAIFireTeamOrderCounter++) {
    for (int32_t i = 0; i < 6; ++i) {
        mSlots[i] = KvVector3(static_cast<float>(i), 0.0f, 0.0f);
        mSectorAngles[i] = 3.14159265358979f / 12.0f;
    }
}

AIFireTeam::~AIFireTeam() = default;

int32_t AIFireTeam::NotifyBehaviors() {
    // The next link is read after Notify returns, so Notify must not destroy the behaviour it is
    // called on.
    for (AIBehavior* b = mBehaviors->GetTop(); b; b = b->mNext) {
        b->Notify();
    }
    return 0;
}

// ---- the record ----

void AIFireTeam::Load(KvBinaryReader& in) {
    // The record has no field tags, so a field added or moved here needs the same change in Save.
    // Errors do not end the function: later reads run on a failed reader, and the caller judges
    // the result by its state.
    AIObject::Load(in);
    mInitialised = in.ReadBool();
    mParentIndex = in.ReadI32();
    mMovementROE = AIReadIndex(in, kMovementROEAdvanceAtAllCosts);
    mCombatROE = AIReadIndex(in, kCombatROESuppress);
    mFormationROE = AIReadIndex(in, kFormationROESpread);
    mOrderedMovementROE = AIReadIndex(in, kMovementROEAdvanceAtAllCosts);
    mOrderedCombatROE = AIReadIndex(in, kCombatROESuppress);
    mOrderedFormationROE = AIReadIndex(in, kFormationROESpread);
    mAlertLevel = AIReadIndex(in, kAIHighestAlertLevel);
    mCalmDownTime = in.ReadF32();
    mAutoHoldArmed = in.ReadBool();
    mThreats.clear();
    const uint32_t threats = in.ReadU32();
    if (in.CheckCount(threats, ThreatRecord::kRecordSize, kMaxThreats)) {
        for (uint32_t i = 0; i < threats && in.Ok(); ++i) {
            ThreatRecord threat;
            threat.mObjectId = in.ReadU32();
            ReadVector3(in, threat.mPosition);
            threat.mTime = in.ReadF32();
            threat.mSecondHand = in.ReadU8();
            threat.mSeen = in.ReadU8();
            // Leaves before a half-read threat can reach the list.
            if (!in.Ok()) {
                break;
            }
            // The level is a pointer and is not in the record, so it is looked up again from a
            // point 0.2 above the stored position. A threat with no level found is logged but
            // kept, so its level may be null.
            const KvVector3 above(threat.mPosition.x, threat.mPosition.y, threat.mPosition.z + 0.2f);
            threat.mLevel = gKvSimScene ? gKvSimScene->FindLevelAt(above) : nullptr;
            if (!threat.mLevel) {
                KvLog("warning:  could not find level for location ", threat.mPosition.x, " ",
                      threat.mPosition.y, " ", threat.mPosition.z);
            }
            mThreats.push_back(threat);
        }
    }
    mLastContactTime = in.ReadF32();
    ReadVector3(in, mLastContactPoint);
    mAutonomous = in.ReadBool();
    mLivingCount = in.ReadI32();
    mWoundedCount = in.ReadI32();
    AILoadUnits(mMembers, in, kMaxMembers, [this](AISoldier& soldier) {
        // The link back to the team cannot be stored in a save, so it is set again for each member
        // as it is loaded.
        soldier.mFireTeam = this;
        soldier.mTeamIndex = static_cast<int32_t>(mMembers.size());
    });
    mReactionsBlocked = in.ReadBool();
    mFormation = AIReadIndex(in, kAIHighestFormation);
    mStateFlag = in.ReadBool();
    mLeaderId = in.ReadI32();
    // Only the leader's object id is restored here; Update turns it into a pointer once the human
    // can be found.
    mLeader = nullptr;
    mEngagementAllowed = in.ReadBool();
    mInvestigationAllowed = in.ReadBool();
    mInvestigate = in.ReadBool();
    // These three fields are in the record only when the flag is set. Save tests the same flag,
    // and a mismatch would shift what follows.
    if (mInvestigate) {
        ReadVector3(in, mInvestigatePoint);
        mInvestigateTime = in.ReadF32();
        mInvestigateForced = in.ReadBool();
    }
    mLastGrenadeTime = in.ReadF32();
    mLastRadioTime = in.ReadF32();
    mLastVoiceTime = in.ReadF32();
    mEngageFlag = in.ReadBool();
    // Replaces the number the constructor drew, so a restored team keeps its place in the pass
    // priorities.
    mOrderNumber = in.ReadI32();
}

void AIFireTeam::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    out.WriteU8(mInitialised ? 1 : 0);
    out.WriteI32(mParentIndex);
    out.WriteI32(mMovementROE);
    out.WriteI32(mCombatROE);
    out.WriteI32(mFormationROE);
    out.WriteI32(mOrderedMovementROE);
    out.WriteI32(mOrderedCombatROE);
    out.WriteI32(mOrderedFormationROE);
    out.WriteI32(mAlertLevel);
    out.WriteF32(mCalmDownTime);
    out.WriteU8(mAutoHoldArmed ? 1 : 0);
    out.WriteU32(static_cast<uint32_t>(mThreats.size()));
    for (const ThreatRecord& threat : mThreats) {
        out.WriteU32(threat.mObjectId);
        WriteVector3(out, threat.mPosition);
        out.WriteF32(threat.mTime);
        out.WriteU8(threat.mSecondHand);
        out.WriteU8(threat.mSeen);
    }
    out.WriteF32(mLastContactTime);
    WriteVector3(out, mLastContactPoint);
    out.WriteU8(mAutonomous ? 1 : 0);
    out.WriteI32(mLivingCount);
    out.WriteI32(mWoundedCount);
    AISaveUnits(mMembers, out);
    out.WriteU8(mReactionsBlocked ? 1 : 0);
    out.WriteI32(mFormation);
    out.WriteU8(mStateFlag ? 1 : 0);
    // A team loaded and saved again before its next frame still knows its leader by id.
    out.WriteI32(mLeader ? mLeader->mHumanObjectId : mLeaderId);
    out.WriteU8(mEngagementAllowed ? 1 : 0);
    out.WriteU8(mInvestigationAllowed ? 1 : 0);
    out.WriteU8(mInvestigate ? 1 : 0);
    if (mInvestigate) {
        WriteVector3(out, mInvestigatePoint);
        out.WriteF32(mInvestigateTime);
        out.WriteU8(mInvestigateForced ? 1 : 0);
    }
    out.WriteF32(mLastGrenadeTime);
    out.WriteF32(mLastRadioTime);
    out.WriteF32(mLastVoiceTime);
    out.WriteU8(mEngageFlag ? 1 : 0);
    out.WriteI32(mOrderNumber);
}

// ---- the frame ----

void AIFireTeam::UpdateMembers() {
    for (const auto& member : mMembers) {
        member->Update();
    }
}

void AIFireTeam::Update() {
    if (!AIIsEnabled() || mMembers.empty()) {
        return;
    }
    ++mUpdateCount;
    // Without a human for the first member there is no position or facing to work from, so only
    // the members run and the team's own steps wait.
    if (!mMembers[0]->GetHuman()) {
        UpdateMembers();
        return;
    }
    // One-time set-up for a commanded team. The flag is saved, so a restored team does not repeat
    // it and keeps its formation and leader.
    if (!mInitialised && !mAutonomous) {
        mInitialised = true;
        mWoundedCount = 0;
        for (const auto& member : mMembers) {
            IOruSimController* human = member->GetHuman();
            const OruSimController* object = human ? human->GetOruSimController() : nullptr;
            // Alert levels are only raised here: a human already at 3 or above is left as he is.
            if (object && object->mAlertLevel < 3) {
                member->SetAlertLevel(3);
            }
            if (human && human->IsWounded()) {
                ++mWoundedCount;
            }
        }
        mChatter = false;
        mFormation = 4;
        mLeader = mMembers[0].get();
        mLeaderId = mLeader->mHumanObjectId;
        const KvVector3 from = mLeader->GetBodyPoint();
        KvVector3 facing = mLeader->GetHuman()->GetFacingDirection();
        // The height is dropped and the rest brought back to length 1, so looking up or down does
        // not shorten the direction.
        facing.z = 0.0f;
        const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
        // Someone facing straight up or down has no flat direction; the x axis is used instead,
        // which also avoids dividing by zero.
        facing = length > 0.0f ? KvVector3(facing.x / length, facing.y / length, 0.0f) : KvVector3(1, 0, 0);
        // The formation is laid out towards a point 10 units ahead: from (2, 2) facing along x,
        // that is (12, 2).
        AssignFormationSlots(from, KvVector3(from.x + 10.0f * facing.x, from.y + 10.0f * facing.y, from.z));
    }
    // Resolves the leader of a loaded team from his id. It is tried again each frame until it
    // succeeds: first through the manager, then among the team's own members by object id.
    if (!mLeader && mLeaderId > 0) {
        if (IOruSimController* human = AIFindHuman(mLeaderId)) {
            mLeader = gOruAIMgr ? gOruAIMgr->GetSoldierAIOfHuman(human) : nullptr;
            for (const auto& member : mMembers) {
                if (!mLeader && member->mHumanObjectId == mLeaderId) {
                    mLeader = member.get();
                }
            }
        }
    }
    UpdateThreats();
    if (mMembers.size() > kMaxMembers) {
        return;
    }
    int32_t down = 0;
    int32_t living = 0;
    int32_t wounded = 0;
    CountMembers(down, living, wounded);
    // With the whole team down the members still get their update, but an engagement on top is
    // thrown away along with the rest of the stack and further ones are barred. Leader choice and
    // orders are skipped.
    if (down == GetMemberCount()) {
        UpdateMembers();
        if (AITopType(mBehaviors) == kAITypeTeamEngagement) {
            mBehaviors->Clear();
            mEngagementAllowed = false;
        }
        return;
    }
    // A missing or disabled leader is replaced by the first living member, and the id is changed
    // with the pointer so that a save names the new one.
    if (!mLeader || !mLeader->IsAble()) {
        if (AISoldier* first = GetMember(FirstLivingMember())) {
            mLeader = first;
            mLeaderId = first->mHumanObjectId;
        } else if (mLeader) {
            // Nobody can take over. If the old leader has no human, is dead or is fleeing, he
            // alone is updated and the frame ends; otherwise the team goes on under him.
            IOruSimController* human = mLeader->GetHuman();
            if (!human || human->IsDead() || mLeader->IsFleeing()) {
                mLeader->Update();
                return;
            }
        }
    }
    if (mAutonomous) {
        UpdateAutonomous();
    } else if (!UpdateCommanded()) {
        return;
    }
    if (!mBehaviors->IsEmpty()) {
        mBehaviors->UpdateFireTeam(this);
    }
    UpdateFormationSlots();
    UpdateMembers();
}

// Sets the members' pass priorities and then decides whether a pending investigation request
// becomes a behaviour, is dropped or has to wait.
void AIFireTeam::UpdateAutonomous() {
    for (int32_t i = 0; i < GetMemberCount(); ++i) {
        mMembers[static_cast<size_t>(i)]->mPassPriority = AIPassPriority(GetSlotNumber(i), 100, mOrderNumber);
    }
    IOruSimController* first = mMembers[0]->GetHuman();
    ISimHuman* firstHuman = first ? first->GetHuman() : nullptr;
    mChatter = firstHuman && firstHuman->HasChatter();
    const int32_t top = AITopType(mBehaviors);
    // Returning here leaves a pending request in place, so it waits while the team is blocked or
    // busy. Only an empty stack, a path or a patrol may be interrupted.
    if (!mInvestigationAllowed || mReactionsBlocked || !mInvestigate || mMovementROE != kMovementROEAdvance ||
        !(top < 0 || top == kAITypeTeamPath || top == kAITypeTeamPatrolZone)) {
        return;
    }
    if (mLeader && mAlertLevel < 1) {
        const KvVector3 body = mLeader->GetBodyPoint();
        const float dx = mInvestigatePoint.x - body.x;
        const float dy = mInvestigatePoint.y - body.y;
        const float dz = mInvestigatePoint.z - body.z;
        // An unforced request must be at most 20 seconds old and within 150 units, measured with
        // height; 22500 is 150 squared, which saves a square root. A forced one skips both tests.
        if (mInvestigateForced || (AINow() - mInvestigateTime <= kAIInvestigateMaxAge &&
                                   dx * dx + dy * dy + dz * dz <= kAIInvestigateRangeSquared)) {
            if (mChatter) {
                SayChatter(kAILineInvestigate, -1, 0.0f);
            } else {
                Say(kAILineInvestigate, -1, 0.0f);
            }
            auto* investigation = new TeamInvestigationBehavior();
            investigation->mTarget = mInvestigatePoint;
            investigation->mForced = mInvestigateForced;
            // Pushed on top, so the path or patrol stays beneath it on the stack.
            mBehaviors->PushFront(investigation);
        }
    }
    // Past the first test the request is used up whether or not it was followed: one that is too
    // old, too far away or met by a raised alert level is dropped.
    mInvestigate = false;
}

// Works out whether the player is in the team, applies the ordered rules of engagement, sets pass
// priorities, handles the contact call and then picks what the team does when nothing else holds
// it.
bool AIFireTeam::UpdateCommanded() {
    AISoldier* player = nullptr;
    for (const auto& member : mMembers) {
        IOruSimController* human = member->GetHuman();
        const auto* object = dynamic_cast<const KvGameObject*>(human);
        // The player is recognised as a living member whose game object is not active. If several
        // match, the last one in the list is taken.
        if (human && object && !object->IsActive() && !human->IsDead()) {
            player = member.get();
        }
    }
    ApplyOrderedFormationROE();
    ApplyMovementROE(player);
    ApplyCombatROE();
    if (player) {
        ISimHuman* soldier = player->GetHuman() ? player->GetHuman()->GetHuman() : nullptr;
        AIPlatoon* platoon =
            soldier && gOruAIMgr
                ? gOruAIMgr->GetPlatoonAI(player->GetHuman()->GetCompanyIndex(), soldier->GetPlatoonIndex())
                : nullptr;
        if (platoon) {
            platoon->mPlayerSoldier = player;
        }
        for (int32_t i = 0; i < GetMemberCount(); ++i) {
            AISoldier* member = mMembers[static_cast<size_t>(i)].get();
            // The player gets 0 and the others their slot number plus 3, so slot 0 gets 3 and
            // nobody in the team shares his value as long as slot numbers are not negative.
            member->mPassPriority = member == player ? 0 : GetSlotNumber(i) + 3;
        }
    } else {
        for (int32_t i = 0; i < GetMemberCount(); ++i) {
            // Scale 10 here against 100 for directed teams: slot 1 in the team with order number 2
            // gets 1 + 20 + 10 = 31.
            mMembers[static_cast<size_t>(i)]->mPassPriority =
                AIPassPriority(GetSlotNumber(i), 10, mOrderNumber);
        }
    }
    const float now = AINow();
    bool follow = true;
    if (mThreats.empty()) {
        // The contact line is armed again only when the threat list is empty, so it is spoken at
        // most once per contact.
        mContactVoiceArmed = true;
    } else if (player) {
        // While the player is in the team the window keeps restarting, so the 15 seconds run from
        // the moment he is gone.
        mContactWindowStart = now;
    } else {
        follow = false;
        // Hits are judged in windows of just over 15 seconds. At the end of one, at least 16 hits
        // and more than 2 seconds since the last voice line are needed to speak; the tally then
        // starts from 0 whether or not the line was spoken.
        if (now - mContactWindowStart > kAIContactWindow) {
            if (mContactVoiceArmed && now - mLastVoiceTime > kAIVoiceInterval &&
                mHitCount > kAIHitsForContactLine) {
                // Three or more known threats select the other line.
                Say(mThreats.size() > 2 ? kAILineContacts : kAILineContact, -1,
                    GetGlobalRandom().RangeFloat(1.0f, 2.0f));
                PostTeamEvent(kAIEventContact);
                mContactVoiceArmed = false;
            }
            mHitCount = 0;
            mContactWindowStart = now;
        }
    }
    if (follow && player) {
        AIBehavior* top = mBehaviors->GetTypedAt(0);
        // A behaviour that can continue is left alone. One that cannot is removed together with
        // the waypoints and all that lay beneath it, and an empty stack goes straight to following
        // the player.
        if (!top || !top->CanContinue(this)) {
            if (top) {
                ClearWaypoints();
                mBehaviors->Clear();
            }
            mBehaviors->PushFront(new TeamWingmanBehavior());
            // Leaves early so that the hold and cover steps below do not act on the behaviour just
            // pushed.
            return true;
        }
    }
    const int32_t top = AITopType(mBehaviors);
    // A team already holding or following is not given another hold on top.
    const bool holdFree = top != kAITypeTeamHold && top != kAITypeTeamWingman;
    // Under reconnaissance rules a raised alert level makes the team hold, unless it was told to
    // advance at all costs or the automatic hold is not armed.
    if (mCombatROE == kCombatROERecon && mMovementROE != kMovementROEAdvanceAtAllCosts && mAlertLevel > 0 &&
        mAutoHoldArmed && holdFree) {
        OrderHold(player);
    } else if (!player && mMovementROE != kMovementROEAdvanceAtAllCosts && HasPinnedMember() && holdFree) {
        // A pinned member holds the team where it is.
    } else if (AreAllMembersIdle()) {
        // Reached only when neither hold case applied, so covering all round does not compete with
        // a hold ordered in the same frame.
        CoverAllRound();
    }
    return true;
}

// ---- members ----

AISoldier* AIFireTeam::AddSoldier(int32_t team, int32_t member, const KvString& name, int32_t objectId) {
    // Gives null, with nothing added, when the index is not the next free one; the fields are
    // filled in only for a soldier who joined.
    AISoldier* soldier = AIAppendUnit(mMembers, member, name);
    if (soldier) {
        soldier->mTeamIndex = team;
        soldier->mHumanObjectId = objectId;
        soldier->mFireTeam = this;
        // Until a move lays the team out, each member follows in the order it joined.
        soldier->mFormationSlot =
            static_cast<uint32_t>(member) < kMaxMembers ? static_cast<uint32_t>(member) : 0;
    }
    return soldier;
}
