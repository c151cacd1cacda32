/*
 * Fills the debriefing's soldier rows with the names, states, figures and awards of the local fire
 * team. FindSoldierControls stores the control pointers that the other methods write through, so
 * it belongs before the first FillSoldierPanel. A fill hides the award images, hands the team to
 * FillTeamRows and blanks the rows left over. The career view adds the campaign record to the
 * mission's figures on screen only; the records themselves are not changed here.
 */
#include <algorithm>
#include <string>

#include "data/files/actor_file.h"
#include "data/files/campaign_state_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"
#include "ui/framework/container.h"
#include "ui/screens/sp_after_action.h"

namespace {

// A name's position is the award number used by the triples and by mDecorations, so the order must
// stay: award 6, for example, is RIBBONS1.
constexpr const char* kAwardNames[SPAfterAction::kAwardImages] = {
    "MEDALS0", "MEDALS1", "MEDALS2", "MEDALS3", "MEDALS4", "RIBBONS0", "RIBBONS1", "RIBBONS2", "RIBBONS3"};

KvWString SoldierText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

KvWString SoldierNumber(int64_t value) {
    return KvWString(std::to_string(value).c_str());
}

// Level 1 picks frame 0 and level 2 picks frame 1. A lower level leaves the image alone, so it
// never hides an award shown by an earlier call.
void ShowAward(KvComponent* image, int32_t level) {
    if (image && level >= 1) {
        image->SetVisible(true);
        image->SetStyle(static_cast<uint32_t>(level - 1));
    }
}

} // namespace

void SPAfterAction::FindSoldierControls() {
    auto* box = dynamic_cast<KvContainer*>(FindChild(u"SOLDIER_BOX"));
    for (int32_t r = 0; r < kSoldierRows; ++r) {
        const std::string k = std::to_string(r);
        // Controls are named by column and row, as in ACTOR_NAME2. Without the box the lookup
        // gives null for each of them.
        const auto find = [box, &k](const char* name) {
            return box ? box->FindChildA((name + k).c_str()) : nullptr;
        };
        mActorNames[r] = find("ACTOR_NAME");
        mStatusValues[r] = find("STATUS_VALUE");
        mMissionCounts[r] = find("MISSIONCOUNT_VALUE");
        mHitStats[r] = find("HITSTATS_VALUE");
        mKillStats[r] = find("KILLSTATS_VALUE");
        auto* awards = dynamic_cast<KvContainer*>(find("MEDAL_DISPLAY"));
        for (int32_t a = 0; a < kAwardImages; ++a) {
            mAwards[r][a] = awards ? awards->FindChildA(kAwardNames[a]) : nullptr;
        }
    }
}

void SPAfterAction::FillSoldierPanel() {
    SetControlText(mStatsToggle, SoldierText(mCareerView ? kToggleCareerView : kToggleMissionView));
    // Hidden before the rows are filled, since ShowAward can only show; an award from the last
    // mission or the other view would otherwise remain.
    for (auto& row : mAwards) {
        for (KvComponent* image : row) {
            if (image) {
                image->SetVisible(false);
            }
        }
    }
    int32_t row = 0;
    int32_t company = 0;
    int32_t platoon = 0;
    int32_t team = 0;
    // FillTeamRows moves the row on by reference, so the loop below starts at the first unused
    // row. Without a team it starts at 0 and clears them all.
    if (gOruRulesMgr && gOruRulesMgr->GetAlphaTeam(&company, &platoon, &team)) {
        FillTeamRows(company, platoon, team, row);
    }
    for (; row < kSoldierRows; ++row) {
        ClearSoldierRow(row);
    }
}

void SPAfterAction::ClearSoldierRow(int32_t row) {
    SetControlText(mActorNames[row], KvWString());
    SetControlText(mStatusValues[row], KvWString());
    SetControlText(mMissionCounts[row], KvWString());
    SetControlText(mHitStats[row], KvWString());
    SetControlText(mKillStats[row], KvWString());
}

void SPAfterAction::FillTeamRows(int32_t company, int32_t platoon, int32_t team, int32_t& row) {
    const MPTeamRecord* record = gOruRulesMgr ? gOruRulesMgr->GetFireTeam(company, platoon, team) : nullptr;
    if (!record) {
        return;
    }
    for (int32_t m = 0; m < record->mSlots.GetCount(); ++m) {
        if (row >= kSoldierRows) {
            // The panel has three rows; a larger team's further members have no place on it.
            if (!mExtraMembersLogged) {
                mExtraMembersLogged = 1;
                // The member at m is the first without a place: with four slots m is 3 and the
                // message counts 1.
                KvLog("SPAfterAction::FillTeamRows: ", record->mSlots.GetCount() - m,
                      " fire team members past the third have no row");
            }
            return;
        }
        ISimHuman* human = gIOruSimulationMgr->GetHuman(record->mSlots[m].mObjectId);
        if (!human) {
            // A member whose soldier is gone has no figures of this mission; the row must not
            // go on showing whoever held it after an earlier one.
            ClearSoldierRow(row);
        }
        // Called for a null soldier too, which it ignores. The row still advances, so the members
        // after him keep their own places.
        FillSoldierRow(human, row);
        ++row;
    }
}

void SPAfterAction::FillSoldierRow(ISimHuman* human, int32_t row) {
    if (!human || row < 0 || row >= kSoldierRows) {
        return;
    }
    if (const ActorFile* actor = human->GetActorData()) {
        SetControlText(mActorNames[row], KvWString(actor->mActorName));
        SetControlText(mStatusValues[row], SoldierText(StatusTextOf(*human)));
    }
    ShowAwards(human, row);

    ShooterRecord shooting;
    if (!gIOruDataMgr->GetShooterStatistics(human->GetControllerId(), shooting)) {
        shooting = ShooterRecord();
    }
    // Held in 64 bits so that career totals, and hits times 100 below, do not overflow.
    int64_t shots = shooting.mGunfire.mShots;
    int64_t hits = shooting.mGunfire.mHits;
    int64_t kills = int64_t{shooting.mGunfire.mKills} + shooting.mExplosives.mKills;
    // The mission just played counts as one, so a career record of 3 missions shows 4.
    int64_t missions = 1;
    if (const PersistentActor* record = mCareerView ? human->GetCampaignRecord() : nullptr) {
        shots += record->mShots;
        hits += record->mHits;
        kills += record->mKills;
        missions = int64_t{record->mMissions} + 1;
    }
    // Hits past the shots (a shot through two soldiers) never show above a whole hundred.
    const int64_t percent = shots > 0 ? std::min<int64_t>(hits * 100 / shots, 100) : 0;
    SetControlText(mMissionCounts[row], SoldierNumber(missions));
    // The order is shots, hits, percent: 12 shots with 5 hits read 12/5/41%, the fraction dropped.
    SetControlText(mHitStats[row], KvWString((std::to_string(shots) + "/" + std::to_string(hits) + "/" +
                                              std::to_string(percent) + "%")
                                                 .c_str()));
    SetControlText(mKillStats[row], SoldierNumber(kills));
}

// Career decorations are shown first and the mission's triples after them, so where both hold an
// award, the mission's level decides the frame. The images must have been hidden beforehand.
void SPAfterAction::ShowAwards(ISimHuman* human, int32_t row) {
    if (!human || row < 0 || row >= kSoldierRows) {
        return;
    }
    if (const PersistentActor* record = mCareerView ? human->GetCampaignRecord() : nullptr) {
        for (int32_t a = 0; a < kAwardImages; ++a) {
            ShowAward(mAwards[row][a], record->mDecorations[a]);
        }
    }
    if (!gOruRulesMgr) {
        return;
    }
    const int32_t id = human->GetControllerId();
    const auto count = static_cast<int32_t>(gOruRulesMgr->GetTripleCount());
    for (int32_t i = 0; i < count; ++i) {
        int32_t object = -1;
        int32_t award = 0;
        int32_t level = 0;
        gOruRulesMgr->GetTriple(i, &object, &award, &level);
        // A triple names its soldier by controller id. The range check keeps an unknown award
        // number from indexing past the images.
        if (object == id && award >= 0 && award < kAwardImages) {
            ShowAward(mAwards[row][award], level);
        }
    }
}
