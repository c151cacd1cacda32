/*
 * Rates soldiers' weapon and stealth skills from 0 to 8, tests whether friends stand in a line of
 * fire, and hands out awards after a mission. RateSkill joins a skill from the files with the
 * platoon leader's bonus, wounds and the difficulty adjustment, and clamps once at the end. The
 * leader found for a soldier stays in mLeaderCache for later ratings. The award pass walks the
 * controller list, adds this mission's shooting to each campaign record and posts what was newly
 * earned; it changes no record itself.
 */
#include <cmath>

#include "data/files/actor_file.h"
#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/combat_model_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/angles.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/sim_vehicle_interface.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

namespace {

constexpr uint8_t kAwardGroup = 1;
constexpr float kMaxRating = 8.0f;
constexpr float kWoundPenalty = 2.0f;
constexpr int32_t kWoundedLeadershipPenalty = 2;

// The values go out in the award message and also index mDecorations in HeldLevel, so renumbering
// them would change both.
enum AwardKind : int32_t {
    kAwardKill = 0,
    kAwardService = 1,
    kAwardRibbon = 2,
    kAwardCampaign = 3,
    kAwardFull = 4
};

// The test is a negation because NaN is not greater than anything: it lands in the first branch
// and becomes 0, while value <= 0 would let it through both tests.
float RatingClamp(float value) {
    // NaN cannot come from integers, but a mod's combat model may hold anything.
    if (!(value > 0.0f)) {
        return 0.0f;
    }
    return value > kMaxRating ? kMaxRating : value;
}

int32_t RatingDifficulty() {
    return gOruRulesMgr ? gOruRulesMgr->GetDifficultyLevel() : 1;
}

ISimHuman* RatingHumanOf(int32_t objectId) {
    if (objectId == -1 || !gKvGameObjectMgr) {
        return nullptr;
    }
    auto* controller = dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId));
    return controller ? controller->GetHuman() : nullptr;
}

// Level 3 first: the highest threshold reached above the level already held.
int32_t AwardLevel(int32_t value, const int32_t (&thresholds)[3], int32_t held) {
    // The thresholds run from hard to easy, so level 3 reads index 0. With {60, 40, 20} and value
    // 45, held 1 gives level 2; held 2 gives 0, since level 1 is met but lies below it. Value 60
    // with none held gives 3 alone, without 2 and 1.
    for (int32_t level = 3; level >= 1; --level) {
        if (value >= thresholds[3 - level] && held < level) {
            return level;
        }
    }
    return 0;
}

// This function drops its reference to the message on both paths, also when there is no manager to
// post it.
void PostAward(int32_t objectId, int32_t kind, int32_t level) {
    KvGameMessage* award = KvGameMessage::Create(kMsgID_AddTriple);
    award->AddLong(objectId);
    award->AddInt(kind);
    award->AddInt(level);
    award->SetRecipientsForGroup(kAwardGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kAwardGroup, award, 0);
    }
    award->RemoveRef();
}

// Where a soldier's campaign record keeps what the awards read: his medals and ribbons are
// its decorations, indexed by award kind.
int32_t HeldLevel(const PersistentActor& record, int32_t kind) {
    return record.mDecorations[kind];
}

// The controllers a shot may endanger: living soldiers of the shooter's side in the simulation.
bool IsFriendInTheWay(const OruSimController& c, const OruSimController& shooter) {
    return &c != &shooter && c.GetCompanyIndex() == shooter.GetCompanyIndex() && c.mRemoved == 0 &&
           !c.IsDead() && c.IsHuman();
}

} // namespace

// The subtraction runs in 64 bits, so a file value near the lowest int32_t cannot overflow.
// Leadership 6 becomes 4 when wounded and 1 becomes 0; missing actor data counts as 0.
int32_t OruSimulationMgr::GetLeadership(const ISimHuman& soldier) {
    const ActorFile* actor = soldier.GetActorData();
    int64_t leadership = actor ? actor->mLeadership : 0;
    if (soldier.IsWounded()) {
        leadership -= kWoundedLeadershipPenalty;
    }
    return static_cast<int32_t>(leadership < 0 ? 0 : (leadership > 8 ? 8 : leadership));
}

// Returns a share of the leadership of the platoon's leader, who may be the soldier himself. A
// living cached leader is used without a new search, so a better member does not replace him. His
// leadership is read afresh on each call, so a wound lowers the bonus at once.
float OruSimulationMgr::GetLeaderBonus(ISimHuman& soldier) const {
    const int32_t id = soldier.GetControllerId();
    ISimHuman* leader = nullptr;
    auto cached = mLeaderCache.find(id);
    if (cached != mLeaderCache.end()) {
        leader = RatingHumanOf(cached->second);
        if (!leader || leader->IsDead()) {
            leader = nullptr;
            mLeaderCache.erase(cached);
        }
    }
    if (!leader && gOruRulesMgr) {
        const MPCompanyRecord* company = gOruRulesMgr->GetCompany(soldier.GetCompanyIndex());
        const MPPlatoonRecord* platoon = company ? company->GetPlatoon(soldier.GetPlatoonIndex()) : nullptr;
        // Starting at 0 with a strict comparison means that nobody of leadership 0 is chosen and
        // that the earlier of two equals wins.
        int32_t best = 0;
        for (int32_t t = 0; platoon && t < platoon->GetTeamCount(); ++t) {
            const MPTeamRecord* team = platoon->GetTeam(t);
            for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
                ISimHuman* member = RatingHumanOf(team->mSlots[m].mObjectId);
                // A fallen leader leads nobody.
                if (member && !member->IsDead() && GetLeadership(*member) > best) {
                    leader = member;
                    // The best stays the leader's own leadership, unwounded, within 0 to 8.
                    const ActorFile* actor = member->GetActorData();
                    const int32_t raw = actor ? actor->mLeadership : 0;
                    // A wounded member is compared at his lowered value but sets the bar at his
                    // full one: with leadership 6 he enters as 4, and a healthy 5 after him does
                    // not take over.
                    best = raw < 0 ? 0 : (raw > 8 ? 8 : raw);
                }
            }
        }
        if (leader) {
            mLeaderCache[id] = leader->GetControllerId();
        }
    }
    return leader ? static_cast<float>(GetLeadership(*leader)) * kLeaderShare : 0.0f;
}

int32_t OruSimulationMgr::GetSkillAdjustment(const ISimHuman& soldier) {
    const CombatModelFile* combat = gIOruDataMgr->GetCombatModel();
    if (!combat) {
        return 0;
    }
    const bool enemy = soldier.IsMotionHumanSwitchSet();
    switch (RatingDifficulty()) {
    case 0:
        return enemy ? combat->mRecruitEnemySkillAdjustment : combat->mRecruitFriendlySkillAdjustment;
    case 2:
        return enemy ? combat->mEliteEnemySkillAdjustment : combat->mEliteFriendlySkillAdjustment;
    default:
        return 0;
    }
}

// Only the final sum is clamped, so a surplus absorbs penalties: skill 8, leader bonus 2 and a
// wound give 8 + 2 - 2 = 8, not 6. The wounds flag switches off the soldier's own penalty, not the
// effect of a wound on the leadership read in GetLeaderBonus.
float OruSimulationMgr::RateSkill(ISimHuman& soldier, int32_t skill, bool wounds) const {
    // In floats, so that no value a file holds can overflow the sum.
    float rating = static_cast<float>(skill) + GetLeaderBonus(soldier);
    if (wounds && soldier.IsWounded()) {
        rating -= kWoundPenalty;
    }
    rating += static_cast<float>(GetSkillAdjustment(soldier));
    return RatingClamp(rating);
}

float OruSimulationMgr::GetWeaponRating(IOruSimController* soldier) const {
    ISimHuman* human = soldier ? soldier->GetHuman() : nullptr;
    return human ? RateSkill(*human, human->GetWeaponSkill(), true) : 0.0f;
}

float OruSimulationMgr::GetStealthRating(IOruSimController* soldier) const {
    ISimHuman* human = soldier ? soldier->GetHuman() : nullptr;
    if (!human) {
        return 0.0f;
    }
    const ActorFile* actor = human->GetActorData();
    return RateSkill(*human, actor ? actor->mStealth : 0, true);
}

// Leaves out the soldier's wound penalty and drops the fraction, so 5.33 becomes 5. Arcade mode
// gives 8 without computing anything, but a null soldier is 0 even then.
int32_t OruSimulationMgr::GetWeaponRatingInt(IOruSimController* soldier) const {
    ISimHuman* human = soldier ? soldier->GetHuman() : nullptr;
    if (!human) {
        return 0;
    }
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    if (info && info->mArcadeMode) {
        return 8;
    }
    return static_cast<int32_t>(RateSkill(*human, human->GetWeaponSkill(), false));
}

// Treats each friend as a sphere of the given radius around his view point and looks for one that
// the ray hits before the target. Without a shooter the line counts as clear.
bool OruSimulationMgr::IsLineOfFireClear(IOruSimController* shooter, const KvVector3& target, float radius) {
    OruSimController* from = shooter ? shooter->GetOruSimController() : nullptr;
    if (!from) {
        return true;
    }
    const KvVector3 eye = from->GetSightPoint();
    const KvVector3 d = target - eye;
    const float reach2 = d.LengthSquared();
    KvVector3 u = d;
    u.Normalize();
    // The crew of a vehicle that shoots sit below its gun, not in its line.
    const ISimVehicle* mount = from->AsSimVehicle();
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (!IsFriendInTheWay(*c, *from) || (mount && mount->IsAboard(c))) {
            continue;
        }
        const KvVector3 v = c->GetViewPoint() - eye;
        float t1 = 0.0f;
        float t2 = 0.0f;
        // The dot product drops friends behind the shooter, the length test those beyond the
        // target: with the target 10 m off, a friend at 12 m has 144 against 100 and is passed
        // over.
        if (KvVector3::Dot(v, u) > 0.0f && v.LengthSquared() < reach2 &&
            IntersectRaySphere(eye, u, c->GetViewPoint(), radius, t1, t2)) {
            return false;
        }
    }
    return true;
}

// Works like IsLineOfFireClear, but with a cone of maxAngle around the line in place of spheres,
// and with a near zone ahead of the shooter. minDistance2 is a squared distance.
bool OruSimulationMgr::IsLineOfFireClearByAngle(IOruSimController* shooter, const KvVector3& target,
                                                float maxAngle, float minDistance2) {
    OruSimController* from = shooter ? shooter->GetOruSimController() : nullptr;
    if (!from) {
        return true;
    }
    const KvVector3 eye = from->GetSightPoint();
    const KvVector3 d = target - eye;
    const float reach2 = d.LengthSquared();
    KvVector3 u = d;
    u.Normalize();
    // The crew of a vehicle that shoots sit below its gun, not in its line.
    const ISimVehicle* mount = from->AsSimVehicle();
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (!IsFriendInTheWay(*c, *from) || (mount && mount->IsAboard(c))) {
            continue;
        }
        const KvVector3 v = c->GetViewPoint() - eye;
        if (KvVector3::Dot(v, u) <= 0.0f) {
            continue;
        }
        const float distance2 = v.LengthSquared();
        // This comes before the angle and the reach, so a friend ahead and within the minimum
        // blocks at whatever angle, even when the target is nearer than he is. With a minimum of
        // 4, a friend at (1, 1, 0) has squared distance 2 and blocks.
        if (distance2 < minDistance2) {
            return false;
        }
        KvVector3 w = v;
        w.Normalize();
        if (distance2 < reach2 && std::fabs(AngleBetweenUnitVectors(w, u)) < maxAngle) {
            return false;
        }
    }
    return true;
}

// Counts this mission on top of each record: its kills are added, and both mission counts get + 1.
// It must therefore run before the mission is written into the records. A second call with
// unchanged records would post the same awards again.
void OruSimulationMgr::AwardMissionResults() {
    static const int32_t kKillThresholds[3][3] = {{60, 40, 20}, {120, 80, 40}, {180, 120, 60}};
    static const int32_t kServiceThresholds[3][3] = {{7, 5, 3}, {9, 7, 5}, {11, 9, 7}};
    const int32_t difficulty = RatingDifficulty();
    // Keeps difficulty within the three rows of both tables, which it indexes below.
    const bool rated = difficulty >= 0 && difficulty <= 2;
    const CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
    CampaignFile* campaign = gIOruDataMgr->GetCampaignFile();
    const int32_t missionCount = campaign ? campaign->GetMissionCount() : 0;
    // Needs result value 1 on the last mission, which is index 1 in a campaign of two. It also
    // guarantees that state is not null where the loop reads its flags.
    const bool campaignEnd = gIOruDataMgr->IsCampaignActive() && state && campaign && gOruRulesMgr &&
                             gOruRulesMgr->GetMissionResultValue() == 1 &&
                             state->mMissionIndex == missionCount - 1;
    const uint32_t minAccuracy = gOruRulesMgr ? gOruRulesMgr->GetDifficultyScale() : 100;

    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        ISimHuman* human = c->IsHuman() ? c->GetHuman() : nullptr;
        const PersistentActor* record = human ? human->GetCampaignRecord() : nullptr;
        if (!record) {
            continue;
        }
        const int32_t id = c->GetId();
        ShooterRecord shooting;
        gIOruDataMgr->GetShooterStatistics(id, shooting);
        if (rated) {
            const int32_t kills = record->mKills + shooting.mGunfire.mKills + shooting.mExplosives.mKills;
            if (int32_t level =
                    AwardLevel(kills, kKillThresholds[difficulty], HeldLevel(*record, kAwardKill))) {
                PostAward(id, kAwardKill, level);
            }
        }
        const int32_t shots = shooting.mGunfire.mShots;
        // No shots count as accuracy 0, which avoids a division by zero. The fraction is dropped,
        // so 2 hits of 3 give 66.
        const int32_t accuracy = shots == 0 ? 0 : shooting.mGunfire.mHits * 100 / shots;
        if (rated && accuracy >= static_cast<int32_t>(minAccuracy)) {
            const int32_t missions = record->mAccurateMissions + 1;
            if (int32_t level =
                    AwardLevel(missions, kServiceThresholds[difficulty], HeldLevel(*record, kAwardService))) {
                PostAward(id, kAwardService, level);
            }
        }
        if (!campaignEnd) {
            continue;
        }
        PostAward(id, kAwardCampaign, difficulty + 1);
        int32_t flags = 0;
        for (uint8_t flag : state->mOptionFlags) {
            flags += flag != 0 ? 1 : 0;
        }
        if (flags > 0) {
            PostAward(id, kAwardRibbon, flags);
        }
        // The dead still get the campaign award and the ribbon above; this one needs a living
        // soldier with as many missions as the campaign has, the current one included.
        if (!c->IsDead() && record->mMissions + 1 >= missionCount) {
            PostAward(id, kAwardFull, difficulty + 1);
        }
    }
}

void OruSimulationMgr::OnGameStateChanged(KvGameMessage* message) {
    KvSimulationMgr::OnGameStateChanged(message);
    if (!message || message->GetParamCount() < 1 || message->GetParam(0)->GetClassId() != kClassId_KvULong) {
        return;
    }
    // Leaving the mission's third level 3 for level 1 ends the console's chicken run.
    if (mChickenSwitch && message->GetParamCount() >= 2 &&
        message->GetParam(1)->GetClassId() == kClassId_KvULong &&
        ((message->GetParam(0)->GetULong() >> 16) & 0xFFu) == 1u &&
        ((message->GetParam(1)->GetULong() >> 16) & 0xFFu) == 3u) {
        // Only bits 16 to 23 are compared, so 0x00010000 after 0x00030000 clears the switch
        // whatever the other bits hold.
        mChickenSwitch = false;
    }
}
