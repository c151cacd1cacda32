/*
 * Folds a won campaign mission into the persistent campaign state, once per win.
 * CommitCampaignProgress checks a pending flag, then adds the shooting to the soldiers' campaign
 * records, writes the mission's awards, makes the survivors fit and either saves or moves the
 * campaign on. The steps edit the current records in place, so the save has to come after them.
 */
#include <vector>

#include "data/files/campaign_state_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"
#include "ui/screens/sp_after_action.h"

void SPAfterAction::CommitCampaignProgress() {
    // Pending only between the evaluation of a won campaign mission and its first commit: the
    // records take each mission in once, however often the player comes back to this screen.
    if (!mProgressPending) {
        return;
    }
    AccumulateCareerStats();
    RecordAwards();
    RestoreSurvivors();
    if (mCampaignComplete) {
        gIOruDataMgr->SaveCampaignStateFile();
    } else {
        AdvanceCampaign();
    }
    // Cleared after the steps have run, so a second call returns at the top and the running totals
    // do not take the mission in twice.
    mProgressPending = 0;
}

void SPAfterAction::AccumulateCareerStats() {
    // The bar is the difficulty scale as a whole percentage; without rules it is 100, which a
    // soldier reaches only with at least as many hits as shots.
    const int32_t threshold = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetDifficultyScale()) : 100;
    std::vector<ISimHuman*> humans;
    gIOruSimulationMgr->GetHumans(humans);
    // The fallen count too: what they did in the mission stays in their records.
    for (ISimHuman* human : humans) {
        PersistentActor* record = human->GetCampaignRecord();
        if (!record) {
            continue;
        }
        ShooterRecord shooting;
        if (!gIOruDataMgr->GetShooterStatistics(human->GetControllerId(), shooting)) {
            shooting = ShooterRecord();
        }
        const int32_t shots = shooting.mGunfire.mShots;
        // Integer division drops the fraction: 2 hits of 3 shots give 66. No shots give 0 instead
        // of a division by zero.
        const int32_t percent = shots > 0 ? shooting.mGunfire.mHits * 100 / shots : 0;
        record->mHits += shooting.mGunfire.mHits;
        record->mShots += shots;
        record->mKills += shooting.mGunfire.mKills + shooting.mExplosives.mKills;
        record->mMissions += 1;
        if (percent >= threshold) {
            record->mAccurateMissions += 1;
        }
    }
}

void SPAfterAction::RecordAwards() {
    if (!gOruRulesMgr) {
        return;
    }
    const auto count = static_cast<int32_t>(gOruRulesMgr->GetTripleCount());
    for (int32_t i = 0; i < count; ++i) {
        int32_t object = -1;
        int32_t award = 0;
        int32_t level = 0;
        gOruRulesMgr->GetTriple(i, &object, &award, &level);
        ISimHuman* human = gIOruSimulationMgr->GetHuman(object);
        PersistentActor* record = human && !human->IsDead() ? human->GetCampaignRecord() : nullptr;
        if (record && award >= 0 && award < PersistentActor::kDecorationCount) {
            // Assigned rather than added, so of two triples for the same soldier and award the
            // later one decides the level.
            record->mDecorations[award] = level;
        }
    }
}

void SPAfterAction::RestoreSurvivors() {
    CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
    if (!state) {
        return;
    }
    // The fallen keep status 2: the next briefing puts a recruit in their place.
    for (PersistentActor& place : state->mCurrentRecord.mActors) {
        if (place.mInUse && place.mStatus != 2) {
            place.mStatus = 0;
            for (uint8_t& flag : place.mWoundFlags) {
                flag = 0;
            }
            place.mWoundCount = 0;
        }
    }
}

void SPAfterAction::AdvanceCampaign() {
    CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
    if (!state) {
        return;
    }
    // Advances before saving, so the file already names the next mission.
    state->AdvanceMission();
    gIOruDataMgr->SaveCampaignStateFile();
}
