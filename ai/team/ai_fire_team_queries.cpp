// Which member should do something, whether the team is idle, whether a grenade may go, and the
// cover sectors the members are handed.
#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "framework/objects/clock.h"
#include "simulation/oru_sim_controller.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// Behaviour type numbers, compared below with what GetType and GetTopBehaviorType return, so they
// have to stay equal to the numbers the behaviours report.
constexpr int32_t kAIQueryTypeLocation = 1;
constexpr int32_t kAIQueryTypeEscortVehicle = 2;
constexpr int32_t kAIQueryTypeStuck = 7;
constexpr int32_t kAIQueryTypeEngageThreat = 8;
constexpr int32_t kAIQueryTypeHumanDestroyTarget = 12;
constexpr int32_t kAIQueryTypeProbe = 20;
constexpr int32_t kAIQueryTypeFragRoom = 22;
constexpr int32_t kAIQueryTypeFlashbangRoom = 23;
// A squared distance, like the others compared here: a member 10,000 units or more from the point
// is not picked as nearest.
constexpr float kAIQueryNearestStart = 1.0e8f;
constexpr float kAIQueryGrenadeWait = 30.0f;
// The square of 15 m, which spares a square root: a friend 14 m away gives 196 and is too close.
constexpr float kAIQueryGrenadeClearSquared = 225.0f;
constexpr float kAIQueryWatchDistance = 10.0f;

// A null human gives a null cast and so false, which lets callers pass GetHuman() without a check
// of their own.
bool AIQueryIsActive(IOruSimController* human) {
    const auto* object = dynamic_cast<const KvGameObject*>(human);
    return object && object->IsActive();
}

float AIQueryNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Turns the vector about the z axis and keeps its height. Positive angles run from x towards y:
// (1, 0, 0) turned by kHalfPi becomes (0, 1, 0).
KvVector3 AIQueryRotate(const KvVector3& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return KvVector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

float AIQueryDistanceSquared(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

} // namespace

// ---- members ----

int32_t AIFireTeam::FirstLivingMember() const {
    return NextLivingMember(-1);
}

// Any negative index starts the search at 0, otherwise it starts one past the given index. An
// index at or beyond the last member gives -1, so a loop can feed each result back in until it
// gets -1.
int32_t AIFireTeam::NextLivingMember(int32_t after) const {
    for (int32_t i = after < 0 ? 0 : after + 1; i < GetMemberCount(); ++i) {
        if (mMembers[static_cast<size_t>(i)]->IsAble()) {
            return i;
        }
    }
    return -1;
}

// The distance handed back is squared, and it is left untouched when no able member is found, so
// callers should test the pointer first. On a tie the member with the lower index wins.
AISoldier* AIFireTeam::FindNearestMember(const KvVector3& point, float& distance) const {
    AISoldier* nearest = nullptr;
    float best = kAIQueryNearestStart;
    for (const auto& member : mMembers) {
        if (!member->IsAble()) {
            continue;
        }
        const float d2 = AIQueryDistanceSquared(member->GetBodyPoint(), point);
        if (d2 < best) {
            nearest = member.get();
            best = d2;
        }
    }
    if (nearest) {
        distance = best;
    }
    return nearest;
}

AISoldier* AIFireTeam::FindNearestMember(const KvVector3& point) const {
    float distance = 0.0f;
    return FindNearestMember(point, distance);
}

AISoldier* AIFireTeam::FindFarthestMember(const KvVector3& point) const {
    AISoldier* farthest = nullptr;
    float best = -1.0f;
    for (const auto& member : mMembers) {
        // Members who are not able score -1, which cannot beat the starting -1, while an able
        // member standing exactly on the point scores 0 and does. With nobody able the result is
        // null.
        const float d2 = member->IsAble() ? AIQueryDistanceSquared(member->GetBodyPoint(), point) : -1.0f;
        if (d2 > best) {
            farthest = member.get();
            best = d2;
        }
    }
    return farthest;
}

// The player's soldier is recognised as the first one whose object is not active, since the AI
// runs the active ones.
AISoldier* AIFireTeam::FindPlayerMember() const {
    for (const auto& member : mMembers) {
        IOruSimController* human = member->GetHuman();
        // The null test cannot be dropped: a missing human also counts as not active and would be
        // taken for the player.
        if (human && !AIQueryIsActive(human)) {
            return member.get();
        }
    }
    return nullptr;
}

AISoldier* AIFireTeam::FindActiveLivingMember() const {
    for (const auto& member : mMembers) {
        IOruSimController* human = member->GetHuman();
        if (human && !human->IsDead() && member->IsAble() && AIQueryIsActive(human)) {
            return member.get();
        }
    }
    return nullptr;
}

AISoldier* AIFireTeam::FindActiveMemberWithAmmo() const {
    for (const auto& member : mMembers) {
        if (member->IsAble() && member->CountType3Items() > 0 && AIQueryIsActive(member->GetHuman())) {
            return member.get();
        }
    }
    return nullptr;
}

// Someone already engaging a threat is passed over, so the job goes to a suppressor who is free
// for it.
AISoldier* AIFireTeam::FindSuppressor() const {
    for (const auto& member : mMembers) {
        if (member->GetTopBehaviorType() != kAIQueryTypeEngageThreat &&
            member->mWeaponControl->IsSuppressor() && AIQueryIsActive(member->GetHuman())) {
            return member.get();
        }
    }
    return nullptr;
}

// A member's own grenade permission matters only while the team is autonomous; under command it is
// ignored. The round count still applies: with a minimum of 2, a member holding one frag round is
// skipped however near he is.
AISoldier* AIFireTeam::FindNearestQualifiedMember(const KvVector3& point, int32_t minimum) const {
    AISoldier* nearest = nullptr;
    float best = kAIQueryNearestStart;
    for (const auto& member : mMembers) {
        if (!member->IsAble() || !(member->mGrenadesAllowed || !mAutonomous) ||
            member->CountFragRounds() < minimum) {
            continue;
        }
        const float d2 = AIQueryDistanceSquared(member->GetBodyPoint(), point);
        if (d2 < best) {
            nearest = member.get();
            best = d2;
        }
    }
    return nearest;
}

// ---- team state ----

int32_t AIFireTeam::CountActiveMembers() const {
    int32_t count = 0;
    for (const auto& member : mMembers) {
        IOruSimController* human = member->GetHuman();
        if (!human) {
            // One member without a human drops the tally and reports the whole team: three members
            // with one dead give 2, but 3 as soon as a human is missing.
            return GetMemberCount();
        }
        if (!human->IsDead() && !member->IsFleeing()) {
            ++count;
        }
    }
    return count;
}

bool AIFireTeam::HasPinnedMember() const {
    for (const auto& member : mMembers) {
        if (AIQueryIsActive(member->GetHuman()) && member->IsAble() && member->mSuppressionLevel == 3) {
            return true;
        }
    }
    return false;
}

// Looks only at able members run by the AI, and only at their top behaviour. Types not listed,
// such as covering an area, count as idle, and so does a team with nobody left to look at.
bool AIFireTeam::AreMembersIdle() const {
    for (const auto& member : mMembers) {
        if (!AIQueryIsActive(member->GetHuman()) || !member->IsAble()) {
            continue;
        }
        switch (member->GetTopBehaviorType()) {
        case kAIQueryTypeLocation:
        case kAIQueryTypeProbe:
        case kAIQueryTypeEngageThreat:
        case kAIQueryTypeHumanDestroyTarget:
        case kAIQueryTypeStuck:
        case kAIQueryTypeFragRoom:
        case kAIQueryTypeFlashbangRoom:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Stricter than AreMembersIdle: any behaviour at all on an able member, the player's soldier
// included, makes the answer false.
bool AIFireTeam::AreAllMembersIdle() const {
    for (const auto& member : mMembers) {
        if (member->IsAble() && !member->GetBehaviors()->IsEmpty()) {
            return false;
        }
    }
    return true;
}

bool AIFireTeam::IsEngaging() const {
    const AIBehavior* top = mBehaviors->GetTypedAt(0);
    // TeamEngagement's own contact test joins with that behaviour; until then it reports none.
    return top && top->GetType() == kAIQueryTypeEscortVehicle;
}

void AIFireTeam::ShakeMembers() {
    for (const auto& member : mMembers) {
        member->AddStress(1);
    }
}

// ---- grenades ----

bool AIFireTeam::MayThrowGrenadeAt(const KvVector3& point, KvSimLevel* level, AISoldier* thrower) const {
    // Only an autonomous team waits: 29 s after the last grenade is refused, 31 s goes on to the
    // checks below.
    if (mAutonomous && AIQueryNow() - mLastGrenadeTime < kAIQueryGrenadeWait) {
        return false;
    }
    IOruSimController* leader = mLeader ? mLeader->GetHuman() : nullptr;
    KvSimRoom* room = level ? level->mRoom : nullptr;
    if (!room || !leader) {
        return false;
    }
    const bool outdoor = room->IsOutdoor();
    IOruSimController* own = thrower ? thrower->GetHuman() : nullptr;
    for (KvSimController* entry : room->mControllers) {
        auto* c = dynamic_cast<OruSimController*>(entry);
        // The dead are ignored outdoors only; indoors a fallen friend in the room still blocks the
        // throw.
        if (!c || c->IsRemoved() || !c->IsHuman() || (outdoor && c->IsDead())) {
            continue;
        }
        // The thrower never counts against his own grenade, which a launcher may send 10 m.
        if (own && c == own->GetOruSimController()) {
            continue;
        }
        const bool friendOrPrisoner =
            c->QueryStateFlag() || c->GetCompanyIndex() == leader->GetCompanyIndex();
        // Indoors a friend blocks at any distance within the room. Outdoors he blocks only when
        // closer than 15 m to the point.
        if (friendOrPrisoner &&
            (!outdoor || AIQueryDistanceSquared(c->GetPosition(), point) < kAIQueryGrenadeClearSquared)) {
            return false;
        }
    }
    return true;
}

// MayThrowGrenadeAt only reads this time, so the wait starts again only if this is called once a
// grenade is thrown.
void AIFireTeam::NoteGrenadeThrown() {
    mLastGrenadeTime = AIQueryNow();
}

// ---- cover ----

void AIFireTeam::HandOutCover(const KvVector3* directions, float arc, bool forward) {
    for (int32_t i = 0; i < GetMemberCount() && i < static_cast<int32_t>(kMaxMembers); ++i) {
        AISoldier* member = mMembers[static_cast<size_t>(i)].get();
        if (!member->IsAble()) {
            continue;
        }
        CoverAreaBehavior* cover = gOruAIMgr ? gOruAIMgr->GetCoverAreaBehavior() : new CoverAreaBehavior();
        const KvVector3& direction = directions[i];
        cover->mPoint = member->GetBodyPoint() + direction * kAIQueryWatchDistance;
        cover->mCoverDir = direction;
        cover->mConeAngle = arc;
        cover->mForward = forward;
        // Clearing first makes the cover the member's only behaviour, so whatever he was doing is
        // dropped.
        member->GetBehaviors()->Clear();
        member->GetBehaviors()->PushFront(cover);
    }
}

// Fills the sector angles by index, right angles to either side of the heading in turn, then lets
// each member look up his angle by formation slot. Slot 0 and slots out of range watch straight
// along the heading.
void AIFireTeam::CoverAllRound() {
    const int32_t count = GetMemberCount() < static_cast<int32_t>(kMaxMembers)
                              ? GetMemberCount()
                              : static_cast<int32_t>(kMaxMembers);
    for (int32_t i = 0; i < count; ++i) {
        mSectorAngles[i] = i % 2 == 0 ? -kHalfPi : kHalfPi;
    }
    const int32_t active = CountActiveMembers();
    // The last of the counted members gets the rear. With four members and one dead the count is
    // 3, so entry 2 becomes -kPi and entry 3 keeps kHalfPi. A count of 0 has to be kept out, as it
    // would index entry -1.
    if (active >= 1 && active <= static_cast<int32_t>(kMaxMembers)) {
        mSectorAngles[active - 1] = -kPi;
    }
    KvVector3 directions[kMaxMembers];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = GetSlotNumber(i);
        directions[i] = slot > 0 && slot < static_cast<int32_t>(kMaxMembers)
                            ? AIQueryRotate(mHeading, mSectorAngles[slot])
                            : mHeading;
    }
    HandOutCover(directions, kPi / 12.0f, false);
}

// Fans the team out around the leader's facing, not the team heading. Without a leader's human it
// returns before any member's behaviours are touched.
void AIFireTeam::CoverForward() {
    IOruSimController* leader = mLeader ? mLeader->GetHuman() : nullptr;
    if (!leader) {
        return;
    }
    const KvVector3 reference = mLeader->mFacing;
    KvVector3 directions[kMaxMembers];
    const int32_t count = GetMemberCount() < static_cast<int32_t>(kMaxMembers)
                              ? GetMemberCount()
                              : static_cast<int32_t>(kMaxMembers);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = GetSlotNumber(i);
        if (slot == 0) {
            directions[i] = reference;
            continue;
        }
        // A fresh random angle of up to 30 degrees for each member: odd slots turn by the positive
        // angle, even ones by the negative, so slots 1 and 2 end up on opposite sides of the
        // leader's line.
        const float angle = GetGlobalRandom().RangeFloat(0.0f, kPi / 6.0f);
        directions[i] = AIQueryRotate(reference, slot % 2 == 0 ? -angle : angle);
    }
    HandOutCover(directions, kPi / 6.0f, true);
}
