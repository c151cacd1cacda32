/*
 * Turns the awareness records of a soldier's human into calls on the soldier and its fire team.
 * Update empties the contacts, draws a reaction delay when needed and hands over to
 * ReactToThreats, which walks the noise chain for a threat and, failing that, for a sighted
 * soldier. At most one record is acted on per update. The handled bit is kept in the record
 * itself, so a record once dealt with is passed over by later walks.
 */
#include "ai/ai_perception.h"

#include "ai/ai_fire_team.h"
#include "ai/ai_soldier.h"
#include "foundation/maths/random.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/awareness_list.h"
#include "simulation/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"

namespace {

constexpr uint32_t kAISenseGunfire = 3;
constexpr uint32_t kAISenseNamedNoise = 5;
constexpr uint32_t kAISenseShotPassing = 7;
constexpr uint32_t kAISenseCharge = 9;
constexpr uint32_t kAISenseSoldier = 1;
constexpr uint32_t kAISenseCertain = 2;
constexpr float kAISenseFarSquared = 400.0f;

// Least and most reaction delay by alertness 0 to 3.
constexpr float kAISenseDelays[4][2] = {{1.0f, 2.5f}, {0.75f, 1.25f}, {0.25f, 0.75f}, {0.1f, 0.25f}};

// Null without a manager, for a negative id and, through the cast, for an object of another class.
OruSimController* AISenseFind(int32_t objectId) {
    if (!gKvGameObjectMgr || objectId < 0) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId));
}

bool AISenseIsThreat(uint32_t state) {
    return state == kAISenseGunfire || state == kAISenseNamedNoise || state == kAISenseShotPassing ||
           state == kAISenseCharge;
}

// Replaces only the level field of the status; the other bits, the handled bit among them, stay as
// they were.
void AISenseSetCertain(AwarenessRecord& record) {
    record.status =
        (record.status & ~AwarenessRecord::kLevelMask) | (kAISenseCertain << AwarenessRecord::kLevelShift);
}

} // namespace

IOruSimController* AIPerception::GetContactObject(int32_t i) const {
    return i >= 0 && i < mContactCount ? mContacts[i].mObject : nullptr;
}

bool AIPerception::IsTarget(IOruSimController* object) const {
    // Without a human of its own the soldier has no side to compare, so nothing is a target.
    IOruSimController* own = mOwner ? mOwner->GetHuman() : nullptr;
    return object && own && object->GetCompanyIndex() != own->GetCompanyIndex() && !object->IsDead() &&
           !object->IsRemoved() && !object->QueryStateFlag();
}

void AIPerception::Update() {
    // Cleared before the early return below, so a soldier whose human is gone keeps no contacts
    // from an earlier update.
    mContactCount = 0;
    for (Contact& contact : mContacts) {
        contact = Contact();
    }
    IOruSimController* human = mOwner ? mOwner->GetHuman() : nullptr;
    OruSimController* self = human ? human->GetOruSimController() : nullptr;
    if (!self) {
        return;
    }
    const int32_t alertness = self->mAlertLevel;
    // The delay is drawn once per alertness level, not once per update, or the wait would change
    // every frame. Its initial -1 forces a draw on the first update.
    if (alertness != mLastAlertness || mReactionDelay < 0.0f) {
        // A team the AI runs by itself is the directed one: its soldiers take a moment to react.
        const bool directed = mOwner->mFireTeam && mOwner->mFireTeam->mAutonomous;
        // Stays 0 for a team that is not autonomous and for an alertness outside the table. At
        // alertness 2 an autonomous team's soldier gets between 0.25 and 0.75.
        mReactionDelay = 0.0f;
        if (directed && alertness >= 0 && alertness <= 3) {
            mReactionDelay =
                GetGlobalRandom().RangeFloat(kAISenseDelays[alertness][0], kAISenseDelays[alertness][1]);
        }
        mLastAlertness = alertness;
    }
    ReactToThreats();
}

void AIPerception::ReactToThreats() {
    IOruSimController* human = mOwner->GetHuman();
    OruSimController* self = human->GetOruSimController();
    AIFireTeam* team = mOwner->mFireTeam;
    AwarenessMgr* awareness = gOruSimulationMgr ? gOruSimulationMgr->GetAwarenessMgr() : nullptr;
    AwarenessList* list = awareness ? awareness->GetList(self) : nullptr;
    if (!list || !team) {
        return;
    }
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // A record qualifies when it is unhandled and older than the delay: with a delay of 0.5, one
    // acquired at 10.0 is passed over at 10.4 and taken at 10.6.
    const auto ready = [&](const AwarenessRecord* r) {
        return !(r->status & AwarenessRecord::kHandled) && now - r->acquiredTime > mReactionDelay;
    };
    AwarenessRecord* threat = list->GetNoiseHead();
    while (threat && !(ready(threat) && AISenseIsThreat(threat->GetStimulusType()))) {
        threat = threat->nextNoise;
    }
    if (threat) {
        const uint32_t state = threat->GetStimulusType();
        OruSimController* source = AISenseFind(threat->sourceId);
        if (self->mAlertLevel <= 1) {
            mOwner->SetAlertLevel(2);
        }
        if (state == kAISenseCharge) {
            team->OnEvidenceFound(mOwner, *threat);
        } else {
            // The source may no longer be found; the soldier then does not turn its look, but the
            // team is still told from the record's own position.
            if (source) {
                mOwner->LookToward(source->GetSightPoint() - human->GetSightPoint(), 1, 0);
            }
            const KvVector3 d = threat->position - human->GetPosition();
            // The distance is compared squared, so far begins at 20 units: an offset of (12, 16,
            // 0) gives 144 + 256 = 400 and is already far. A passing shot counts as being under
            // fire at any distance.
            if (state != kAISenseShotPassing && KvVector3::Dot(d, d) >= kAISenseFarSquared) {
                if (state == kAISenseGunfire) {
                    team->OnNoiseHeard(mOwner, *threat);
                } else {
                    team->OnSoundSourceHeard(mOwner, *threat);
                    mOwner->OnGunfireHeard();
                }
            } else {
                team->OnUnderFire(mOwner, threat->sourceId, threat->position);
                mOwner->OnNearMiss();
            }
        }
        threat->status |= AwarenessRecord::kHandled;
        // A threat uses up this update; further threats and sightings wait for the next one.
        return;
    }
    if (team->mAutonomous) {
        return;
    }
    AwarenessRecord* news = list->GetNoiseHead();
    while (news && !(ready(news) && news->GetStimulusType() == kAISenseSoldier)) {
        news = news->nextNoise;
    }
    OruSimController* object = news ? AISenseFind(news->sourceId) : nullptr;
    if (!object) {
        return;
    }
    // The same conditions as IsTarget, tested on the controllers already at hand.
    if (object->GetCompanyIndex() != self->GetCompanyIndex() && !object->IsDead() && !object->IsRemoved() &&
        !object->QueryStateFlag()) {
        AISenseSetCertain(*news);
        mOwner->LookToward(object->GetSightPoint() - human->GetSightPoint(), 1, 0);
        team->OnStimulusShared(mOwner, *news);
    }
    // Also set when the object was no enemy or is dead, so the record does not hold up the ones
    // behind it in the chain.
    news->status |= AwarenessRecord::kHandled;
}
