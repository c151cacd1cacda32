/*
 * Turns the lobby players of a platoon into actor and fire team entries of a mission setup, and
 * can fill gaps with backup actors. AddPlayersToPlatoon drives the work: it picks actor file and
 * kit, groups the actors by fire team, lets AddBackupActors top the groups up, and then registers
 * the fire teams with the platoon. The digit within an actor file name ties the parts together,
 * since the team decides the digit and the digit decides which restriction list supplies a
 * player's kit. Actors and fire teams draw their ids from one counter in the setup.
 */
#include <string>

#include "data/files/kit_restriction.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/recipient_groups.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"

namespace {

// In "mp_plt1_male.atr" the digit 1 stands at index 6.
constexpr int32_t kPlatoonDigitIndex = 6;
constexpr int32_t kTeamCount = 4;
const char* const kFireTeamNames[3] = {"_Alpha", "_Bravo", "_Charlie"};
// What a backup soldier wears when the restriction names no multiplayer actor.
constexpr const char* kBackupActorFile = "mp_plt1_male.atr";

// The actor sets follow the teams: the second team wears the first set and the first the second.
char PlatoonDigitOfTeam(const OruGameInfo* info, int32_t platoon) {
    // Missing game info or a platoon outside 1 to 4 gives team 0, which takes digit 4 like team 4
    // and the unlisted values.
    const int32_t team = info && platoon >= 1 && platoon <= kTeamCount ? info->mPlatoonCompany[platoon] : 0;
    switch (team) {
    case 1:
        return '2';
    case 2:
        return '1';
    case 3:
        return '3';
    default:
        return '4';
    }
}

// Only a name long enough to carry the platoon digit gets it.
KvString PlatoonActorWithDigit(const char* actor, char digit) {
    std::string name = actor ? actor : "";
    // "mp_plt" has six characters and so none at index 6; it comes back unchanged.
    if (name.size() > static_cast<size_t>(kPlatoonDigitIndex)) {
        name[kPlatoonDigitIndex] = digit;
    }
    return KvString(name.c_str());
}

} // namespace

// Read from the same list the actor was found in.
KvString OruSimulationMgr::GetRestrictedKit(const OruGameInfo* info, const KvString& actor) {
    const KitRestriction* restriction =
        info ? gIOruDataMgr->GetKitRestrictionByName(info->mKitRestriction) : nullptr;
    // The digit in the name picks the list, so "mp_plt3_male.atr" is looked up in list 3. An actor
    // not found there, or one whose first kit is empty, falls through to the default kit.
    if (restriction) {
        const int32_t list = OruSimulationMgr::GetMultiplayerPlatoonIndex(actor);
        const int32_t position = restriction->FindActorPosition(list, actor);
        const KitRestrictionEntry* entry = position >= 0 ? restriction->GetEntry(list, position) : nullptr;
        if (entry && entry->mKits.GetCount() > 0 && !entry->mKits[0].IsEmpty()) {
            return entry->mKits[0];
        }
    }
    return KvString("default.kit");
}

int32_t OruSimulationMgr::GetMultiplayerPlatoonIndex(const KvString& name) {
    return KitRestriction::GetPlatoonOf(name);
}

// Here team is a platoon number, matched against mPlatoon; the company behind it is looked up in
// PlatoonDigitOfTeam.
void OruSimulationMgr::AddPlayersToPlatoon(int32_t team, SetupFile& setup, SetupFilePlatoonEntry& platoon) {
    SetupFileTeamEntry fireTeams[3];
    bool added = false;
    const auto* info = dynamic_cast<const OruGameInfo*>(gIOruStateMgr->GetGameInfo());
    // Stays 0xFF if no leader is filled in, a value that slots 0 to 127 cannot match.
    uint8_t leader = 0xFF;
    if (gOruRulesMgr) {
        gOruRulesMgr->GetLeaderOfChosenCompany(team, &leader);
    }
    const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    const int32_t highest = gIOruNetworkMgr->GetHighestPosition();
    for (int32_t i = 0; i <= highest; ++i) {
        OruPlayerInfo* player = gIOruNetworkMgr->GetPlayerAt(i);
        if (!player || (dedicated && player->mSystemId == KvLocalPlayerSlot())) {
            continue;
        }
        if (player->mAssigned || player->mObserver || player->mPlatoon != team) {
            continue;
        }
        SetupFileActorEntry actor;
        // The digit is set before the kit is chosen, because the restriction lists are searched by
        // the final name.
        const KvString actorFile =
            PlatoonActorWithDigit(player->mActorFile.Chars(), PlatoonDigitOfTeam(info, team));
        if (!actorFile.IsEmpty()) {
            actor.mFile = KvFileName(actorFile);
        }
        const KvString kit(player->mKitFile.Chars() ? player->mKitFile.Chars() : "");
        actor.mKit = KvFileName(kit.IsEmpty() ? OruSimulationMgr::GetRestrictedKit(info, actorFile) : kit);
        actor.mOwner = player->mSystemId;
        actor.mName = KvString("_");
        actor.mName.AppendChars(player->mUserName.Chars() ? player->mUserName.Chars() : "");
        actor.mVaskId = setup.mNextEntryId++;
        actor.mPlatoonLeader = static_cast<uint8_t>(player->mSystemId) == leader ? 1 : 0;
        setup.mActors.Add(actor);
        // A player with another fire team number still becomes an actor, but belongs to no fire
        // team entry.
        if (player->mFireTeam >= 1 && player->mFireTeam <= 3) {
            fireTeams[player->mFireTeam - 1].mActorIds.Add(actor.mVaskId);
        }
        // Keeps a later call from adding the same player twice.
        player->mAssigned = true;
        added = true;
    }
    if (added && info && info->mAIBackup) {
        for (SetupFileTeamEntry& fireTeam : fireTeams) {
            AddBackupActors(team, fireTeam, setup, PlatoonDigitOfTeam(info, team));
        }
    }
    // Comes after the backup step, so fire teams made up of backup alone are registered too. After
    // four actors numbered 1 to 4, the first fire team gets id 5.
    for (int32_t t = 0; t < 3; ++t) {
        if (fireTeams[t].mActorIds.GetCount() == 0) {
            continue;
        }
        fireTeams[t].mVaskId = setup.mNextEntryId++;
        fireTeams[t].mName = KvString(kFireTeamNames[t]);
        setup.mTeams.Add(fireTeams[t]);
        platoon.mTeamIds.Add(fireTeams[t].mVaskId);
    }
}

void OruSimulationMgr::AddBackupActors(int32_t platoon, SetupFileTeamEntry& fireTeam, SetupFile& setup,
                                       char digit) {
    const auto* info = dynamic_cast<const OruGameInfo*>(gIOruStateMgr->GetGameInfo());
    const KitRestriction* restriction =
        info ? gIOruDataMgr->GetKitRestrictionByName(info->mKitRestriction) : nullptr;
    KvRandom& random = GetGlobalRandom();
    while (fireTeam.mActorIds.GetCount() < 3) {
        const int32_t count = restriction ? restriction->GetPlatoonCount(platoon) : 0;
        // Drawn anew for each missing member, so the same entry can come up more than once.
        const KitRestrictionEntry* record =
            count > 0 ? restriction->GetEntry(platoon, random.RangeInt(0, count - 1)) : nullptr;
        const int32_t kits = record ? record->mKits.GetCount() : 0;
        const int32_t kit = kits > 0 ? random.RangeInt(0, kits - 1) : -1;
        KvString actor = record ? record->mActorName : KvString("");
        KvString lower = actor;
        lower.MakeLower();
        if (!lower.StartsWith("mp_plt")) {
            actor = KvString(kBackupActorFile);
        }
        SetupFileActorEntry entry;
        entry.mFile = KvFileName(PlatoonActorWithDigit(actor.Chars(), digit));
        if (kit >= 0 && kit < kits && !record->mKits[kit].IsEmpty()) {
            entry.mKit = KvFileName(record->mKits[kit]);
        }
        entry.mName = KvString("_Actor");
        entry.mVaskId = setup.mNextEntryId++;
        // A failed add leaves the member count as it was, and without this return the loop could
        // go on forever.
        if (setup.mActors.Add(entry) < 0 || fireTeam.mActorIds.Add(entry.mVaskId) < 0) {
            return;
        }
    }
}
