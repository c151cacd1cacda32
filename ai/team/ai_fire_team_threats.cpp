/*
 * Keeps the team's list of known enemies and turns what members see, hear and suffer into alert,
 * speech, investigation and behaviours. Sightings go through RecordThreat into mThreats, and
 * PassOnStimuli then gives the same news to mates who lack it. UpdateThreats prunes the list and
 * may start an engagement or ask for an investigation, which is stored as a point, a time and a
 * flag or redirects one already running. A hash index beside the list is checked against the
 * records and rebuilt when out of date. Alert changes here go through SetAlertLevel, which can
 * refuse or delay them, so callers read mAlertLevel afterwards.
 */
#include <cfloat>
#include <cmath>
#include <typeinfo>

#include "ai/behaviors/scatter_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/behaviors/team_investigation_behavior.h"
#include "ai/behaviors/team_wingman_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kAIThreatTypeTeamEngagement = 31;
constexpr int32_t kAIThreatTypeTeamInvestigation = 32;
constexpr int32_t kAIThreatTypeScatter = 35;
constexpr int32_t kAIThreatTypeTeamSuppress = 50;
constexpr int32_t kAIThreatEngagingPriority = 2;
constexpr int32_t kAIThreatHighestAlert = 3;
constexpr float kAIThreatRadioInterval = 15.0f;
constexpr float kAIThreatVoiceInterval = 15.0f;
constexpr float kAIThreatMemberReach = 9.0f;
// This and the margin below are compared with squared distances, so a change to either has to be
// made in squared units.
constexpr float kAIThreatSamePoint = 1.0f;
constexpr float kAIThreatRedirectMargin = 25.0f;
constexpr float kAIThreatEvidenceRise = 1.5f;
// Both bits are tested together: a status is certain when 0x10 is set and 0x08 is clear, so 0x10
// passes while 0x18 and 0x08 do not.
constexpr uint32_t kAIThreatCertainMask = 0x18;
constexpr uint32_t kAIThreatCertain = 0x10;

constexpr int32_t kAILineHitCalm = 18;
constexpr int32_t kAILineAlerted = 19;
constexpr int32_t kAILineCalmAlerted = 20;
constexpr int32_t kAILineUnderFireChatter = 21;
constexpr int32_t kAILineUnderFire = 32;
constexpr int32_t kAILineWounded = 35;
constexpr int32_t kAILineHitByEnemy = 37;
constexpr int32_t kAILineHitByFriend = 38;
constexpr int32_t kAILineMissedByFriend = 39;
constexpr int32_t kAILineFriendlyNonCombatant = 40;
constexpr int32_t kAILineEnemyDown = 41;
constexpr int32_t kAILineMemberHitChatter = 17;
constexpr int32_t kAIEventMemberAlerted = 6;
constexpr int32_t kAIEventEnemyVehicle = 8;
constexpr int32_t kAIEventWounded = 13;
constexpr int32_t kAIEventHitByEnemy = 14;
constexpr int32_t kAIEventFriendlyFire = 15;
constexpr int32_t kAIEventEnemyDown = 16;
constexpr int32_t kAIEventVehicleDestroyed = 17;

float AIThreatNow() {
    // Without a clock the time is 0, and records stamped then are passed over by FindNewestThreat,
    // which wants a time above 0.
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float AIThreatRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

int32_t AIThreatTopType(const AIBehaviorStack* stack) {
    const AIBehavior* top = stack->GetTypedAt(0);
    return top ? top->GetType() : -1;
}

IOruSimController* AIThreatFind(uint32_t objectId) {
    // A larger id would turn negative in the cast. A source id of -1 arrives here as 0xFFFFFFFF
    // and so finds nothing.
    return objectId > 0x7FFFFFFFu ? nullptr : AIFindController(static_cast<int32_t>(objectId));
}

// A human's eye point, anything else's sight point.
KvVector3 AIThreatPointOf(IOruSimController* c) {
    ISimHuman* human = c->IsHuman() ? c->GetHuman() : nullptr;
    return human ? human->GetEyePoint() : c->GetSightPoint();
}

// A member's senses record every enemy he sees each frame, nearly all of them humans: one whose
// class is exactly the human's is read directly, as that class answers, instead of through the
// interface.
SimHuman* AIThreatExactHuman(IOruSimController* c) {
    // The pointer must not be null, as typeid of a dereferenced null pointer throws. A class
    // derived from SimHuman fails the test and goes through the interface, which keeps its
    // overrides working.
    return typeid(*c) == typeid(SimHuman) ? static_cast<SimHuman*>(c) : nullptr;
}

KvSimLevel* AIThreatLevelOf(IOruSimController* c) {
    OruSimController* object = c->GetOruSimController();
    return object ? object->mLevel : nullptr;
}

int32_t AIThreatAlertOf(IOruSimController* c) {
    const OruSimController* object = c ? c->GetOruSimController() : nullptr;
    // The man's own alert level, separate from the team's. A missing human or object reads as 0,
    // the same as a calm one.
    return object ? object->mAlertLevel : 0;
}

bool AIThreatHasChatter(IOruSimController* c) {
    ISimHuman* human = c ? c->GetHuman() : nullptr;
    return human && human->HasChatter();
}

float AIThreatDistanceSquared(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

// Where an id's search starts among the threat index's slots: the high half of a golden-ratio
// product, which spreads ids that are close together.
size_t AIThreatSlot(uint32_t objectId) {
    // Callers mask the result to the table's size: in 16 slots id 1 starts at slot 9, id 2 at slot
    // 2 and id 3 at slot 12.
    return static_cast<size_t>((static_cast<uint64_t>(objectId) * 0x9E3779B97F4A7C15ull) >> 32);
}

int32_t AIThreatSpeaker(const AISoldier* member) {
    return member ? member->mHumanObjectId : -1;
}

} // namespace

// ---- the list ----

// Inline where a walk's sightings are taken.
[[gnu::always_inline]] inline ThreatRecord* AIFireTeam::RecordThreat(uint32_t objectId, IOruSimController* c,
                                                                     bool seen, AISharedSighting* heard) {
    // A non-null result means the enemy is new to the team, which TakeStimulus uses to decide on a
    // call-out. Refreshing a known record, a dead or missing object and a full list give null. The
    // pointer leads into mThreats and holds only until that list is next changed.
    SimHuman* exact = c ? AIThreatExactHuman(c) : nullptr;
    // The qualified call skips virtual dispatch, which is correct only because the class was found
    // to be exactly SimHuman.
    if (!c || (exact ? exact->SimHuman::IsDead() : c->IsDead())) {
        if (heard) {
            // Clears the remembered place, so that HeardRecordOf does not follow one left from an
            // earlier sighting.
            heard->mThreat = -1;
        }
        return nullptr;
    }
    const float now = AIThreatNow();
    // A human's eye point and level: what AIThreatPointOf and AIThreatLevelOf find for him.
    const KvVector3 point = exact ? exact->SimHuman::GetEyePoint() : AIThreatPointOf(c);
    // Set before the list is searched, so contact with an enemy still counts when the list is full
    // and no record can be made for him.
    mLastContactTime = now;
    mLastContactPoint = point;
    if (ThreatRecord* known = FindThreatAt(objectId, heard ? heard->mThreat : -1)) {
        known->mPosition = point;
        known->mLevel = exact ? exact->mLevel : AIThreatLevelOf(c);
        known->mTime = now;
        // Once seen stays seen, and a report from the team's own member clears the second-hand
        // mark. FindEngageableThreat needs both, so an enemy known through a sister team becomes
        // engageable when a member sees him.
        known->mSeen = (seen || known->mSeen) ? 1 : 0;
        known->mSecondHand = 0;
        if (heard) {
            heard->mThreat = static_cast<int32_t>(known - mThreats.data());
            // What the team knows of the mates now, for the pass at the end of the walk.
            if (known->mHeardEpoch == mHeardEpoch && known->mHeardOf == objectId) {
                heard->mHeardBy = known->mHeardBy;
                heard->mHeardEpoch = mHeardEpoch;
            }
        }
        return nullptr;
    }
    // Tested after the search, so a full list still refreshes the enemies it holds and turns away
    // only new ones.
    if (mThreats.size() >= kMaxThreats) {
        if (heard) {
            heard->mThreat = -1;
        }
        return nullptr;
    }
    ThreatRecord record;
    record.mObjectId = objectId;
    record.mPosition = point;
    record.mLevel = AIThreatLevelOf(c);
    record.mTime = now;
    record.mSeen = seen ? 1 : 0;
    mThreats.push_back(record);
    IndexAppendedThreat();
    if (heard) {
        heard->mThreat = static_cast<int32_t>(mThreats.size() - 1);
    }
    // Reached for a new record only, so a vehicle is announced once for as long as its record
    // lasts.
    if (c->IsVehicle() && !mAutonomous && c->IsActiveVehicle()) {
        PostTeamEvent(kAIEventEnemyVehicle);
    }
    return &mThreats.back();
}

ThreatRecord* AIFireTeam::AddOrUpdateThreat(uint32_t objectId, bool seen) {
    return RecordThreat(objectId, AIThreatFind(objectId), seen, nullptr);
}

bool AIFireTeam::ShareThreat(const ThreatRecord& record) {
    // Returns true only when a record was added. A known enemy is updated by later news alone:
    // with a record of time 10, a report of time 8 changes nothing. His seen and second-hand marks
    // are left alone, because a sister's word does not undo what this team saw.
    IOruSimController* c = AIThreatFind(record.mObjectId);
    if (!c || c->IsDead()) {
        return false;
    }
    if (record.mTime > mLastContactTime) {
        mLastContactTime = record.mTime;
        mLastContactPoint = record.mPosition;
    }
    ThreatRecord* known = FindThreat(record.mObjectId);
    if (!known) {
        if (mThreats.size() >= kMaxThreats) {
            return false;
        }
        mThreats.push_back(record);
        IndexAppendedThreat();
        mThreats.back().mSecondHand = 1;
        mThreats.back().mSeen = 0;
        // The sister's marks are of her members.
        mThreats.back().mHeardBy = 0;
        return true;
    }
    if (known->mTime < record.mTime) {
        known->mPosition = record.mPosition;
        known->mLevel = record.mLevel;
        known->mTime = record.mTime;
    }
    return false;
}

void AIFireTeam::IndexThreats() const {
    // The size is a power of two, so a mask can replace a division, and at least twice the number
    // of records, so a probe always meets an empty slot and ends. Eight records fit in 16 slots;
    // nine need 32.
    size_t slots = 16;
    while (slots < 2 * mThreats.size()) {
        slots *= 2;
    }
    mThreatSlots.assign(slots, 0);
    mThreatIndexed.assign(mThreats.size(), 0);
    // The first of two records of one id keeps the slot, as a scan finds it first.
    for (size_t i = 0; i < mThreats.size(); ++i) {
        IndexThreat(mThreats[i].mObjectId, i, false);
    }
    mThreatIndexLength = mThreats.size();
}

void AIFireTeam::IndexThreat(uint32_t objectId, size_t place, bool replace) const {
    const size_t mask = mThreatSlots.size() - 1;
    // The id fills the high 32 bits and the place plus one the low 32, so 0 can mean an empty slot
    // even for id 0 at place 0. Id 12 at place 2 is stored as 0x0000000C00000003.
    const uint64_t value = (static_cast<uint64_t>(objectId) << 32) | (place + 1);
    for (size_t i = AIThreatSlot(objectId) & mask;; i = (i + 1) & mask) {
        uint64_t& slot = mThreatSlots[i];
        if (slot == 0 || ((slot >> 32) == objectId && replace)) {
            const size_t before = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
            // When a slot passes to another place, the old place's entry is cleared. FindThreatAt
            // would otherwise accept a place that the slot no longer names.
            if (slot != 0 && before < mThreatIndexed.size() && mThreatIndexed[before] == slot) {
                mThreatIndexed[before] = 0;
            }
            slot = value;
            mThreatIndexed[place] = value;
            return;
        }
        if ((slot >> 32) == objectId) {
            return;
        }
    }
}

void AIFireTeam::IndexAppendedThreat() {
    // Extends only an index that matched the list before the append. Otherwise the lengths go on
    // differing, and the next FindThreat builds the index anew.
    if (mThreatIndexLength + 1 != mThreats.size()) {
        return;
    }
    // Also true for the first record, when there are no slots yet and IndexThreat would have no
    // table to probe.
    if (2 * mThreats.size() > mThreatSlots.size()) {
        IndexThreats();
        return;
    }
    mThreatIndexed.resize(mThreats.size(), 0);
    // Callers append only after a search found no record of this id, so a slot that still names it
    // is stale and has to be replaced, or it would hide the new record.
    IndexThreat(mThreats.back().mObjectId, mThreats.size() - 1, true);
    mThreatIndexLength = mThreats.size();
}

ThreatRecord* AIFireTeam::FindThreatAt(uint32_t objectId, int32_t place) const {
    // The place is a hint from an earlier look-up. Erasing or editing may have moved the record
    // since, so a hint that fails any test below falls back to the full search. A place of -1
    // becomes a huge number here, which is why the sign is tested first.
    const auto at = static_cast<size_t>(place);
    // The slot that names this place for the id is the one FindThreat's probe stops at: an id
    // holds one slot, and no slot is emptied but by building the index again.
    if (place >= 0 && mThreatIndexLength == mThreats.size() && at < mThreatIndexed.size() &&
        mThreatIndexed[at] == ((static_cast<uint64_t>(objectId) << 32) | (at + 1)) &&
        mThreats[at].mObjectId == objectId) {
        return const_cast<ThreatRecord*>(&mThreats[at]);
    }
    return FindThreat(objectId);
}

ThreatRecord* AIFireTeam::FindThreat(uint32_t objectId) const {
    // Equal lengths are the quick sign that the index is current. An edit that keeps the length is
    // caught further down, where the record's own id is compared. An id that is not found goes on
    // to a scan of the list, so a miss costs more than a hit.
    if (mThreatIndexLength == mThreats.size() && !mThreatSlots.empty()) {
        const size_t mask = mThreatSlots.size() - 1;
        for (size_t i = AIThreatSlot(objectId) & mask; mThreatSlots[i] != 0; i = (i + 1) & mask) {
            const uint64_t slot = mThreatSlots[i];
            if ((slot >> 32) == objectId) {
                const size_t place = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
                if (place < mThreats.size() && mThreats[place].mObjectId == objectId) {
                    return const_cast<ThreatRecord*>(&mThreats[place]);
                }
                break;
            }
        }
    }
    return FindThreatAnew(objectId);
}

ThreatRecord* AIFireTeam::FindThreatAnew(uint32_t objectId) const {
    // The rebuild makes the lengths equal and the table non-empty, so the second search cannot
    // come back into this branch and the two methods do not call each other endlessly.
    if (mThreatIndexLength != mThreats.size() || mThreatSlots.empty()) {
        IndexThreats();
        return FindThreat(objectId);
    }
    for (const ThreatRecord& threat : mThreats) {
        if (threat.mObjectId == objectId) {
            // The list was edited in place: the index is built again for the records after it.
            IndexThreats();
            // Still valid after the rebuild, which writes the index's own vectors and leaves
            // mThreats alone.
            return const_cast<ThreatRecord*>(&threat);
        }
    }
    return nullptr;
}

ThreatRecord* AIFireTeam::FindNewestThreat() const {
    const ThreatRecord* newest = nullptr;
    float best = 0.0f;
    for (const ThreatRecord& threat : mThreats) {
        // The comparison is strict, so the earlier of two records with the same time wins.
        if (threat.mTime > best) {
            best = threat.mTime;
            newest = &threat;
        }
    }
    return const_cast<ThreatRecord*>(newest);
}

ThreatRecord* AIFireTeam::FindNearestThreat(const KvVector3& point, bool includeVehicles) const {
    const ThreatRecord* nearest = nullptr;
    float best = FLT_MAX;
    for (const ThreatRecord& threat : mThreats) {
        IOruSimController* c = AIThreatFind(threat.mObjectId);
        if (!c || (c->IsVehicle() && !includeVehicles)) {
            continue;
        }
        // Measured to where the enemy was last reported, not to where his object stands now.
        const float d = AIThreatDistanceSquared(threat.mPosition, point);
        if (d < best) {
            best = d;
            nearest = &threat;
        }
    }
    return const_cast<ThreatRecord*>(nearest);
}

ThreatRecord* AIFireTeam::FindEngageableThreat(bool includeVehicles) const {
    for (const ThreatRecord& threat : mThreats) {
        IOruSimController* c = AIThreatFind(threat.mObjectId);
        // Takes the first match in list order, which is neither the nearest enemy nor the newest.
        if (c && (!c->IsVehicle() || includeVehicles) && !threat.mSecondHand && threat.mSeen) {
            return const_cast<ThreatRecord*>(&threat);
        }
    }
    return nullptr;
}

ThreatRecord* AIFireTeam::FindThreatInCone(const KvVector3& point, const KvVector3& facing, float maxAngle,
                                           float minTime) const {
    const float facingLength = std::sqrt(facing.x * facing.x + facing.y * facing.y);
    // Written as a negation so that a NaN length is refused too, along with a facing that points
    // straight up or down, since height is ignored throughout.
    if (!(facingLength > 0.0f)) {
        return nullptr;
    }
    const KvVector3 f(facing.x / facingLength, facing.y / facingLength, 0.0f);
    const ThreatRecord* nearest = nullptr;
    float best = FLT_MAX;
    for (const ThreatRecord& threat : mThreats) {
        IOruSimController* c = threat.mTime >= minTime ? AIThreatFind(threat.mObjectId) : nullptr;
        if (!c || !c->IsHuman()) {
            continue;
        }
        const KvVector3 d(threat.mPosition.x - point.x, threat.mPosition.y - point.y, 0.0f);
        const float d2 = d.x * d.x + d.y * d.y;
        // Drops a point directly above or below, which has no direction to compare, and one no
        // nearer than the best so far, before the square root and arc cosine are paid for.
        if (d2 <= 0.0f || d2 >= best) {
            continue;
        }
        const float length = std::sqrt(d2);
        // Rounding can lift the cosine slightly over 1, where acos gives NaN and the test below
        // fails, so an enemy dead ahead would be missed. The limit counts to each side: a maxAngle
        // of 0.5 covers 0.5 radians left and right.
        const float cosine = std::fmax(-1.0f, std::fmin(1.0f, (d.x * f.x + d.y * f.y) / length));
        if (std::acos(cosine) < maxAngle) {
            best = d2;
            nearest = &threat;
        }
    }
    return const_cast<ThreatRecord*>(nearest);
}

ThreatRecord* AIFireTeam::FindThreatInStructure(int32_t structure) const {
    if (!gKvSimScene) {
        return nullptr;
    }
    for (const ThreatRecord& threat : mThreats) {
        const KvSimRoom* room = threat.mLevel ? threat.mLevel->mRoom : nullptr;
        const KvSimStructure* s = room ? gKvSimScene->FindStructureOfRoom(room->mId) : nullptr;
        if (s && static_cast<int32_t>(s->mIndex) == structure) {
            return const_cast<ThreatRecord*>(&threat);
        }
    }
    return nullptr;
}

ThreatRecord* AIFireTeam::FindNewestIndoorThreat() const {
    const ThreatRecord* newest = nullptr;
    // Starts below zero, so a record of time 0 counts here, although FindNewestThreat passes it
    // over.
    float best = -1.0f;
    for (const ThreatRecord& threat : mThreats) {
        const KvSimRoom* room = threat.mLevel ? threat.mLevel->mRoom : nullptr;
        if (room && !room->IsOutdoor() && threat.mTime > best) {
            best = threat.mTime;
            newest = &threat;
        }
    }
    return const_cast<ThreatRecord*>(newest);
}

void AIFireTeam::UpdateThreats() {
    ++mThreatUpdates;
    // Runs from the back, so an erase moves only records already checked. The index no longer
    // matches the list's length afterwards and is rebuilt at the next search.
    for (size_t i = mThreats.size(); i-- > 0;) {
        IOruSimController* c = AIThreatFind(mThreats[i].mObjectId);
        if (!c || c->IsDead() || c->QueryStateFlag()) {
            mThreats.erase(mThreats.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (mThreats.empty()) {
        if (mAlertLevel > 0) {
            SetAlertLevel(0, false);
            // SetAlertLevel delays the fall, so this is tried on each update until the level
            // drops. The outer test then fails, so suppression is reduced once for each calming
            // and not on every quiet update.
            if (mAlertLevel == 0) {
                for (const auto& member : mMembers) {
                    member->ReduceSuppression();
                }
            }
        }
        return;
    }
    if (!mAutonomous || mMovementROE != kMovementROEAdvance || !mEngagementAllowed || !mLeader ||
        !mLeader->IsAble()) {
        return;
    }
    AIBehavior* top = mBehaviors->GetTypedAt(0);
    const int32_t type = top ? top->GetType() : -1;
    // A team already engaging, scattering or suppressing keeps its behaviour; without this test
    // each update would push another engagement on top.
    if (top && (top->GetPriority() == kAIThreatEngagingPriority || type == kAIThreatTypeScatter ||
                type == kAIThreatTypeTeamSuppress)) {
        return;
    }
    IOruSimController* leader = mLeader->GetHuman();
    // The same rule as in SetAlertLevel: a leader whose alert is locked below 3 holds the whole
    // team back.
    if (mLeader->mAlertLocked && leader && AIThreatAlertOf(leader) != 3) {
        return;
    }
    // A TeamStateChange asks to be left alone through its own test, which joins with that
    // behaviour; until then it never does.
    if (FindEngageableThreat(false)) {
        if (type == kAIThreatTypeTeamInvestigation) {
            // Removed first, so the engagement takes the investigation's place instead of lying on
            // top of it.
            mBehaviors->Pop();
        }
        mBehaviors->PushFront(new TeamEngagementBehavior());
        mEngageFlag = false;
        return;
    }
    if (mInvestigationAllowed) {
        if (const ThreatRecord* newest = FindNewestThreat()) {
            const ThreatRecord copy = *newest;
            RequestInvestigation(copy.mPosition, copy.mObjectId, false);
        }
    }
}

// ---- alert and investigation ----

void AIFireTeam::SetAlertLevel(int32_t level, bool immediate) {
    if (level < 0 || level > kAIThreatHighestAlert) {
        KvLog("AIFireTeam::SetAlertLevel: ", mName.Chars() ? mName.Chars() : "", ": level ", level,
              " is not 0 to 3; ignored");
        return;
    }
    if (level == mAlertLevel) {
        return;
    }
    // A locked leader blocks changes to 1, 2 or 3 but not the fall to 0.
    if (mLeader && mLeader->mAlertLocked && level > 0) {
        IOruSimController* leader = mLeader->GetHuman();
        if (leader && AIThreatAlertOf(leader) < 3) {
            return;
        }
    }
    if (level > 0) {
        mCalmDownTime = -1.0f;
    } else if (!immediate) {
        const float now = AIThreatNow();
        // A negative time means no deadline is running. At time 100 the first request for 0 sets
        // one between 103 and 105 and leaves the level alone; a request at or after the deadline
        // lowers it. An immediate request skips the wait, and a change to a level above 0 resets
        // the time to -1.
        if (mCalmDownTime < 0.0f) {
            mCalmDownTime = now + AIThreatRandom(3.0f, 5.0f);
            return;
        }
        if (now < mCalmDownTime) {
            return;
        }
    }
    mAlertLevel = level;
    // Level 1 leaves the flag as it was: a rise from 0 to 1 stays armed, while a change to 2 or 3
    // disarms it.
    if (level == 0) {
        mAutoHoldArmed = true;
    } else if (level != 1) {
        mAutoHoldArmed = false;
    }
}

void AIFireTeam::RequestInvestigation(const KvVector3& point, uint32_t objectId, bool forced) {
    (void)objectId;
    float nearest = 0.0f;
    // Refuses a point that a member is already close to, or one that matches the last stored
    // point, even if that request is no longer pending.
    if (!mLeader || !FindNearestMember(point, nearest) || nearest < kAIThreatMemberReach ||
        AIThreatDistanceSquared(point, mInvestigatePoint) < kAIThreatSamePoint) {
        return;
    }
    auto* investigation = dynamic_cast<TeamInvestigationBehavior*>(mBehaviors->GetTypedAt(0));
    if (investigation) {
        const KvVector3 leader = mLeader->GetBodyPoint();
        // Redirects only for a clear gain, so the team does not swing between points of similar
        // distance. With the target 10 from the leader, a point at 8 wins, as 64 + 25 is below
        // 100, but one at 9 does not, as 81 + 25 is 106. A point that loses is stored below as a
        // new request.
        if (AIThreatDistanceSquared(point, leader) + kAIThreatRedirectMargin <
            AIThreatDistanceSquared(investigation->mTarget, leader)) {
            investigation->mTarget = point;
            investigation->mArrived = false;
            return;
        }
    }
    mInvestigatePoint = point;
    mInvestigateForced = forced;
    mInvestigateTime = AIThreatNow();
    mInvestigate = true;
}

bool AIFireTeam::GetInvestigationPoint(KvVector3& point) const {
    if (!mInvestigate) {
        return false;
    }
    point = mInvestigatePoint;
    return true;
}

// ---- members ----

void AIFireTeam::CountMembers(int32_t& down, int32_t& living, int32_t& wounded) {
    down = living = wounded = 0;
    if (mLeader) {
        mTeamPoint = mLeader->GetBodyPoint();
    }
    for (const auto& member : mMembers) {
        IOruSimController* human = member->GetHuman();
        // A member without a human counts as down, the same as one whose human is dead, but only
        // the latter has his behaviours cleared.
        if (human && !human->IsDead()) {
            ++living;
            if (human->IsWounded()) {
                ++wounded;
            }
            continue;
        }
        ++down;
        if (human) {
            member->GetBehaviors()->Clear();
        }
    }
    if (wounded > mWoundedCount) {
        if (mAutonomous) {
            mWoundedCount = wounded;
        } else if (Say(kAILineWounded, -1, AIThreatRandom(1.0f, 2.0f))) {
            PostTeamEvent(kAIEventWounded);
            mWoundedCount = wounded;
        }
    }
    if (living < mLivingCount) {
        // Losses are taken one by one: when two men fall between counts, AddStress(1) is called
        // twice on each member, the fallen included.
        for (int32_t lost = mLivingCount - living; lost > 0; --lost) {
            for (const auto& member : mMembers) {
                member->AddStress(1);
            }
        }
    }
    mLivingCount = living;
}

// ---- reactions ----

void AIFireTeam::OnTargetSeen(AISoldier* member, uint32_t objectId) {
    (void)member;
    AddOrUpdateThreat(objectId, true);
}

void AIFireTeam::OnStimulusShared(AISoldier* member, const AwarenessRecord& stimulus) {
    // A single item takes the same two steps as a batch. Taking comes first, because it fills in
    // the record's place and the marks that passing on reads. The null object makes TakeStimulus
    // look the source up by its id.
    AISharedSighting sighting{&stimulus, nullptr};
    TakeStimuli(member, &sighting, 1);
    PassOnStimuli(member, &sighting, 1);
}

[[gnu::always_inline]] inline bool AIFireTeam::TakeStimulus(AISoldier* member, AISharedSighting& sighting) {
    const AwarenessRecord& stimulus = *sighting.mEntry;
    IOruSimController* source = sighting.mObject;
    const bool certain = (stimulus.status & kAIThreatCertainMask) == kAIThreatCertain;
    // Certain news needs the team at level 1 or above. If SetAlertLevel refuses, as it can for a
    // locked leader, the news is dropped before it reaches the list.
    if (certain && mAlertLevel < 1) {
        SetAlertLevel(1, false);
        if (mAlertLevel < 1) {
            return false;
        }
    }
    const auto objectId = static_cast<uint32_t>(stimulus.sourceId);
    const ThreatRecord* added =
        RecordThreat(objectId, source ? source : AIThreatFind(objectId), certain, &sighting);
    // Only an uncertain first report is called out; certain news and known enemies raise no shout.
    if (added && !certain && member) {
        CallOutNewThreat(member, added->mPosition);
    }
    return true;
}

void AIFireTeam::TakeStimuli(AISoldier* member, AISharedSighting* sightings, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!TakeStimulus(member, sightings[i])) {
            // The entry is emptied rather than removed, so the others keep their places in the
            // caller's array, and PassOnStimuli skips it.
            sightings[i].mEntry = nullptr;
        }
    }
}

// The point is taken by value because the caller's copy lies inside mThreats, where a change to
// the list could move it.
void AIFireTeam::CallOutNewThreat(AISoldier* member, KvVector3 at) {
    IOruSimController* human = member->GetHuman();
    if (human && AIThreatHasChatter(human) && AIThreatAlertOf(human) != 3) {
        const float now = AIThreatNow();
        // The interval limits the speech alone; the mates glance at the point each time.
        // OnUnderFire uses the same timer, so either call silences the other for 15 seconds.
        if (now - mLastRadioTime > kAIThreatRadioInterval) {
            mLastRadioTime = now;
            SayChatter(kAILineAlerted, AIThreatSpeaker(member), 0.0f);
        }
        for (const auto& other : mMembers) {
            other->Glance(at, 1, 0);
        }
    }
}

void AIFireTeam::FindListeners(const AISoldier* speaker, AwarenessMgr& awareness) {
    mListeners.clear();
    // Marks made earlier hold only while the global edit count has not moved and each mate still
    // has the list he had then. A change in either starts a new epoch, which voids them all
    // without touching the records. Epoch 0 means none has begun.
    bool same = mHeardEpoch != 0 && mHeardEdits == gAwarenessEdits;
    for (size_t k = 0; k < mMembers.size(); ++k) {
        const AISoldier* other = mMembers[k].get();
        IOruSimController* listener = other != speaker ? other->GetHuman() : nullptr;
        OruSimController* object = listener ? listener->GetOruSimController() : nullptr;
        AwarenessList* list = object ? awareness.GetList(object) : nullptr;
        if (!list) {
            continue;
        }
        // Member k owns bit k, so member 2 has the value 4. A member past the limit gets 0 and
        // cannot be marked.
        const auto bit = static_cast<uint8_t>(k < kMaxMembers ? 1u << k : 0u);
        if (bit && mHeardLists[k] != list) {
            mHeardLists[k] = list;
            same = false;
        }
        mListeners.push_back(Listener{list, bit});
    }
    if (!same) {
        // Epochs are drawn from one count for every team, so a record copied from a sister
        // never carries this team's.
        static uint64_t epochs = 0;
        mHeardEpoch = ++epochs;
        mHeardEdits = gAwarenessEdits;
    }
}

ThreatRecord* AIFireTeam::HeardRecordOf(const AISharedSighting& sighting) {
    const auto at = static_cast<size_t>(sighting.mThreat);
    const auto id = static_cast<uint32_t>(sighting.mEntry->sourceId);
    // The place was noted when the news was taken, so it is followed only if it is still in range
    // and holds the same id. A place of -1 gives null.
    return sighting.mThreat >= 0 && at < mThreats.size() && mThreats[at].mObjectId == id ? &mThreats[at]
                                                                                         : nullptr;
}

void AIFireTeam::PassOnStimuli(const AISoldier* member, const AISharedSighting* sightings, size_t count) {
    AwarenessMgr* awareness = gIOruSimulationMgr->GetAwarenessMgr();
    if (!awareness || count == 0) {
        return;
    }
    // Has to run before any mark is read, since it may begin a new epoch.
    FindListeners(member, *awareness);
    uint8_t everyone = 0;
    // A listener without a bit is never marked, and the marks are no use to anyone else then.
    bool trusted = true;
    for (const Listener& listener : mListeners) {
        everyone |= listener.mBit;
        trusted = trusted && listener.mBit != 0;
    }
    // Every mate usually sees what the speaker sees: a mate whose own list was found to see the
    // object, with no record's kind or key changed anywhere since, would ignore the news, so it
    // is not looked up again. Each mark is made from the very look-up the news would make, and
    // what the team knew when it took the news still holds while the epoch stands.
    const auto marksOf = [this](const AISharedSighting& sighting) -> uint8_t {
        return sighting.mHeardEpoch == mHeardEpoch ? sighting.mHeardBy : 0;
    };
    mPassNeeds.clear();
    for (size_t i = 0; i < count; ++i) {
        // With mates of bits 1 and 4, everyone is 5: news marked 5 is skipped, while news marked 1
        // is kept for the mate who lacks it.
        if (sightings[i].mEntry && (marksOf(sightings[i]) & everyone) != everyone) {
            mPassNeeds.push_back(static_cast<uint32_t>(i));
        }
    }
    const uint64_t edits = gAwarenessEdits;
    const auto hear = [&](const Listener& listener, const AISharedSighting& sighting) {
        const AwarenessRecord& news = *sighting.mEntry;
        const AwarenessRecord* known = listener.mList->Find(news.sourceId);
        // A mate hears the news unless he knows of the object himself. What he merely got from
        // others does not count, so he is told again.
        if (!known || !AwarenessMgr::IsOwnKnowledge(*known)) {
            awareness->ReportStimulus(*listener.mList, news);
            return;
        }
        ThreatRecord* threat = HeardRecordOf(sighting);
        // A mark is written only while the edit count is the one this call started with, as it
        // belongs to that state of the lists.
        if (threat && listener.mBit && gAwarenessEdits == edits) {
            const auto id = static_cast<uint32_t>(news.sourceId);
            // Marks from another epoch or another id are wiped before the first new one is added,
            // so the bits in a record all belong together.
            if (threat->mHeardEpoch != mHeardEpoch || threat->mHeardOf != id) {
                threat->mHeardEpoch = mHeardEpoch;
                threat->mHeardOf = id;
                threat->mHeardBy = 0;
            }
            threat->mHeardBy |= listener.mBit;
        }
    };
    // One listener's list at a time, which stays in the cache: each list hears the news in the
    // order it was taken, and no list reads another. Once a list took news the marks are no
    // longer trusted, and the rest is looked up in full.
    for (const Listener& listener : mListeners) {
        size_t from = 0;
        if (trusted) {
            for (const uint32_t i : mPassNeeds) {
                if (marksOf(sightings[i]) & listener.mBit) {
                    continue;
                }
                hear(listener, sightings[i]);
                if (gAwarenessEdits != edits) {
                    trusted = false;
                    // Resumes just after the item that changed a list. If items 1, 4 and 6 were
                    // needed and 4 made the change, the search goes on from 5, although 5 had been
                    // marked as known. Later listeners start from 0.
                    from = i + 1;
                    break;
                }
            }
            if (trusted) {
                continue;
            }
        }
        for (size_t i = from; i < count; ++i) {
            if (sightings[i].mEntry) {
                hear(listener, sightings[i]);
            }
        }
    }
}

void AIFireTeam::OnNoiseHeard(AISoldier* member, const AwarenessRecord& stimulus) {
    IOruSimController* source = AIThreatFind(static_cast<uint32_t>(stimulus.sourceId));
    // Ignored during an engagement. A leader is required because the choice between two points
    // below is made by the distance from him.
    if (!member || AIThreatTopType(mBehaviors) == kAIThreatTypeTeamEngagement || !source || !mLeader) {
        return;
    }
    const KvVector3 point = AIThreatPointOf(source);
    if (auto* investigation = dynamic_cast<TeamInvestigationBehavior*>(mBehaviors->GetTypedAt(0))) {
        const KvVector3 leader = mLeader->GetBodyPoint();
        if (AIThreatDistanceSquared(point, leader) + kAIThreatRedirectMargin <
            AIThreatDistanceSquared(investigation->mTarget, leader)) {
            investigation->mTarget = point;
            investigation->mArrived = false;
        }
        // Unlike RequestInvestigation, this stores nothing when the new point loses: the noise is
        // forgotten while an investigation is on top.
        return;
    }
    mInvestigatePoint = point;
    mInvestigateTime = stimulus.time;
    // About half of these requests are forced, drawn anew for each noise.
    mInvestigateForced = GetGlobalRandom().RangeFloat(0.0f, 1.0f) < 0.5f;
    mInvestigate = true;
}

void AIFireTeam::OnSoundSourceHeard(AISoldier* member, const AwarenessRecord& stimulus) {
    IOruSimController* source = AIThreatFind(static_cast<uint32_t>(stimulus.sourceId));
    if (AIThreatTopType(mBehaviors) == kAIThreatTypeTeamEngagement || !source) {
        return;
    }
    // Replaces any stored point at once, with no check for a leader or for an investigation
    // already running.
    mInvestigatePoint = AIThreatPointOf(source);
    mInvestigateTime = stimulus.time;
    mInvestigateForced = false;
    SayChatter(kAILineHitCalm, AIThreatSpeaker(member), AIThreatRandom(1.0f, 2.5f));
    mInvestigate = true;
}

void AIFireTeam::OnEvidenceFound(AISoldier* member, const AwarenessRecord& stimulus) {
    if (AIThreatTopType(mBehaviors) == kAIThreatTypeTeamEngagement) {
        return;
    }
    SayChatter(kAILineHitCalm, AIThreatSpeaker(member), AIThreatRandom(1.0f, 2.5f));
    KvVector3 point = stimulus.position;
    // The lookup uses a point above the evidence, so something lying at (4, 7, 0) is searched for
    // at (4, 7, 1.5). The glance further down uses the raised point as well.
    point.z += kAIThreatEvidenceRise;
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
    // Without a level, or if the point cannot be adjusted to it, no investigation is stored and
    // the members only look that way.
    if (level && AdjustPointToLevel(point, level)) {
        mInvestigatePoint = point;
        mInvestigateTime = stimulus.time;
        mInvestigateForced = false;
        mInvestigate = true;
        return;
    }
    for (const auto& other : mMembers) {
        other->Glance(point, 0, 0);
    }
}

void AIFireTeam::OnMemberAlerted(AISoldier* member, const KvVector3& point) {
    IOruSimController* human = member ? member->GetHuman() : nullptr;
    // A player among the members switches this reaction off for the whole team, as does an
    // exclusive behaviour for the one man.
    if (!human || member->HasExclusiveBehavior() || FindPlayerMember()) {
        return;
    }
    const bool combat = AIThreatAlertOf(human) == 3;
    member->Glance(point, combat ? 1 : 0, 0);
    if (!combat) {
        SayChatter(kAILineAlerted, AIThreatSpeaker(member), AIThreatRandom(0.5f, 2.0f));
    }
    // This wait runs from the last voice line, separately from the radio timer used in
    // CallOutNewThreat and OnUnderFire.
    if (!AIThreatHasChatter(human) && mAlertLevel < 1 &&
        AIThreatNow() - mLastVoiceTime > kAIThreatVoiceInterval) {
        Say(kAILineCalmAlerted, -1, AIThreatRandom(1.0f, 2.0f));
        PostTeamEvent(kAIEventMemberAlerted);
    }
}

void AIFireTeam::OnUnderFire(AISoldier* member, int32_t shooterId, const KvVector3& shooterPosition) {
    // Comes first, so that the alert and the shooter's record are in place before the team
    // scatters. When OnMemberHit returns early, the scatter still follows.
    OnMemberHit(member, shooterId);
    const float now = AIThreatNow();
    if (now - mLastRadioTime > kAIThreatRadioInterval) {
        mLastRadioTime = now;
        const float delay = AIThreatRandom(0.01f, 1.0f);
        if (mAutonomous) {
            SayChatter(kAILineUnderFireChatter, AIThreatSpeaker(member), delay);
        } else {
            Say(kAILineUnderFire, AIThreatSpeaker(member), delay);
        }
    }
    // A team already scattering keeps its present scatter, so steady fire does not pile up one
    // behaviour per shot.
    if (AIThreatTopType(mBehaviors) == kAIThreatTypeScatter) {
        return;
    }
    // Has to happen before the push, while the wingman behaviour is still on top of the stack;
    // afterwards this test would find the scatter.
    if (auto* wingman = dynamic_cast<TeamWingmanBehavior*>(mBehaviors->GetTypedAt(0))) {
        wingman->Suspend(this);
    }
    // A negative id means the shooter is unknown. The given position then serves for both points
    // of the scatter, which ends 2 to 4 seconds from now.
    IOruSimController* shooter = shooterId >= 0 ? AIThreatFind(static_cast<uint32_t>(shooterId)) : nullptr;
    const OruSimController* object = shooter ? shooter->GetOruSimController() : nullptr;
    auto* scatter = new ScatterBehavior();
    scatter->Set(shooterPosition, object ? object->mReferencePoint : shooterPosition,
                 now + AIThreatRandom(2.0f, 4.0f));
    mBehaviors->PushFront(scatter);
}

void AIFireTeam::OnMemberHit(AISoldier* member, int32_t shooterId) {
    if (mReactionsBlocked) {
        return;
    }
    IOruSimController* shooter = shooterId >= 0 ? AIThreatFind(static_cast<uint32_t>(shooterId)) : nullptr;
    if (!AIThreatHasChatter(member ? member->GetHuman() : nullptr)) {
        // The tests show what this count leads to: a team that is not autonomous speaks after 16
        // hits and stays silent after 15.
        ++mHitCount;
        if (const OruSimController* object = shooter ? shooter->GetOruSimController() : nullptr) {
            for (const auto& other : mMembers) {
                other->Glance(object->mReferencePoint, 1, 1);
            }
        }
    }
    const int32_t before = mAlertLevel;
    SetAlertLevel(3, false);
    // A locked leader can refuse the rise, and the shooter is then not added to the list either.
    if (mAlertLevel != 3) {
        return;
    }
    if (before != 3) {
        SayChatter(kAILineHitCalm, AIThreatSpeaker(member), 0.0f);
    }
    if (shooterId >= 0) {
        AddOrUpdateThreat(static_cast<uint32_t>(shooterId), true);
    }
    // TeamWingman's own reaction to the steered leader's hit joins with that behaviour.
}

void AIFireTeam::OnMemberCasualty(AISoldier* member, bool fromOwnSide, bool hit) {
    SimHuman* human = member ? member->GetSimHuman() : nullptr;
    if (mReactionsBlocked || !human) {
        return;
    }
    // These voices answer three of the four combinations: hit by the other side, hit by their own
    // and missed by their own. A miss from the other side leaves both values at -1 and says
    // nothing. The other voice types answer hits only, and not for the leader.
    if (human->IsVoiceTypeBelow3()) {
        int32_t line = -1;
        int32_t event = -1;
        if (hit && !fromOwnSide) {
            line = kAILineHitByEnemy;
            event = kAIEventHitByEnemy;
        } else if (hit) {
            line = kAILineHitByFriend;
            event = kAIEventFriendlyFire;
        } else if (fromOwnSide) {
            line = kAILineMissedByFriend;
            event = kAIEventFriendlyFire;
        }
        if (line >= 0) {
            Say(line, -1, AIThreatRandom(1.0f, 2.0f));
            PostTeamEvent(event);
        }
    } else if (hit && member != mLeader) {
        SayChatter(kAILineMemberHitChatter, -1, AIThreatRandom(1.0f, 2.0f));
    }
}

void AIFireTeam::OnMemberFired(AISoldier* member) {
    SimHuman* human = member ? member->GetSimHuman() : nullptr;
    if (!human) {
        return;
    }
    OruSimController::InventoryItem item =
        human->GetInventoryItem(static_cast<int8_t>(human->GetCurrentSlot()));
    // Only a firearm without a silencer raises the alert; a silenced shot or another kind of item
    // leaves the level as it is.
    if (item.mKind == OruSimController::ItemKind::Firearm && !human->IsCurrentItemSilenced()) {
        SetAlertLevel(3, false);
    }
    // TeamWingman hears of the shot once that behaviour does its work.
}

void AIFireTeam::OnHumanDown(AISoldier* member, IOruSimController* human) {
    IOruSimController* own = member ? member->GetHuman() : nullptr;
    // The witness must be one without chatter, whereas a victim from his own company must have it
    // to be remarked on below.
    if (!own || !human || AIThreatHasChatter(own)) {
        return;
    }
    if (human->GetCompanyIndex() != own->GetCompanyIndex()) {
        Say(kAILineEnemyDown, -1, AIThreatRandom(1.0f, 2.0f));
        PostTeamEvent(kAIEventEnemyDown);
        return;
    }
    AISoldier* victim = gOruAIMgr ? gOruAIMgr->GetSoldierAIOfHuman(human) : nullptr;
    // A man without a soldier AI gets no remark, nor does a captive.
    if (!victim || !AIThreatHasChatter(human) || victim->GetTopBehaviorType() == AISoldier::kTypeCaptive) {
        return;
    }
    // A hostage is treated like a man with a primary gun, so his death gets the line that
    // OnMemberCasualty uses for near misses by friends.
    const bool armed = victim->HasPrimaryGun() || victim->GetTopBehaviorType() == AISoldier::kTypeHostage;
    Say(armed ? kAILineMissedByFriend : kAILineFriendlyNonCombatant, -1, AIThreatRandom(1.0f, 2.0f));
    PostTeamEvent(kAIEventFriendlyFire);
}

void AIFireTeam::OnVehicleDestroyed(AISoldier* member, IOruSimController* vehicle) {
    IOruSimController* own = member ? member->GetHuman() : nullptr;
    // The same limits as for the announcement in RecordThreat, an active vehicle and a team that
    // is not autonomous, with the company check added because the vehicle here may belong to the
    // member's own side.
    if (vehicle && own && vehicle->GetCompanyIndex() != own->GetCompanyIndex() && !mAutonomous &&
        vehicle->IsActiveVehicle()) {
        PostTeamEvent(kAIEventVehicleDestroyed);
    }
}
