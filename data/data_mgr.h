#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/files/actor_file.h"
#include <string>
#include <unordered_map>

#include "data/data_sync.h"
#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/combat_model_file.h"
#include "data/files/environment_file.h"
#include "data/files/explosion_data.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/kit_restriction.h"
#include "data/files/outfit_file.h"
#include "data/files/progress_files.h"
#include "data/files/projectile_file.h"
#include "data/files/shooter_stats.h"
#include "data/files/toe_file.h"
#include "data/files/vehicle_file.h"
#include "data/mission/mission_file.h"
#include "data/record_table.h"
#include "foundation/containers/array.h"
#include "foundation/files/file_name.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/game_data_mgr.h"

class KvDirectories;

// The one owner of the game's data records. Initialize fills the tables from the game's own data
// and every active mod; afterwards the tables change only through their own operations.
// Questions about records it does not hold yet answer as the default does.
class OruDataMgr : public KvGameDataMgr, public OruDefaultDataMgr {
public:
    OruDataMgr();
    ~OruDataMgr() override;

    // The folders come from the state manager's directory set, which exists only once the state
    // manager is initialised; without one the executable's folder is the root.
    void SetDirectories(KvDirectories* directories) { mDirectories = directories; }

    int32_t Initialize() override;
    const char* GetClassName() const override { return "Data Manager"; }

    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override { return mHandHeldItems.Get(id); }
    HandHeldItemFile* GetHandHeldItemByName(const KvString& name) const override;
    ProjectileFile* GetProjectile(uint16_t id) const override { return mProjectiles.Get(id); }
    ProjectileFile* GetProjectileByName(const KvString& name) const override;
    GunFile* GetGun(uint16_t id) const override { return mGuns.Get(id); }
    GunFile* GetGunByName(const KvString& name) const override;
    ActorFile* GetActor(uint16_t id) const override { return mActors.Get(id); }
    ActorFile* GetActorByName(const KvString& name) override;
    VehicleFile* GetVehicle(uint16_t id) const override { return mVehicles.Get(id); }
    VehicleFile* GetVehicleByName(const KvString& name) const override;
    OutfitFile* GetOutfit(int32_t index) const override { return mOutfits.Get(index); }
    OutfitFile* GetOutfitByName(const KvString& name) const override;

    uint16_t FindHandHeldItemIndex(const KvString& name) const override { return mHandHeldItems.GetId(name); }
    uint16_t FindProjectileIndex(const KvString& name) const override { return mProjectiles.GetId(name); }
    uint16_t FindGunIndex(const KvString& name) const override { return mGuns.GetId(name); }
    // Loads an actor file the first time its name is asked for.
    uint16_t GetActorId(const KvString& name) override;
    uint16_t FindVehicleIndex(const KvString& name) const override { return mVehicles.GetId(name); }
    int32_t FindOutfitIndex(const KvString& name) const override { return mOutfits.GetId(name); }

    int32_t GetHandHeldItemCount() const override { return mHandHeldItems.GetCount(); }
    int32_t GetProjectileCount() const override { return mProjectiles.GetCount(); }
    int32_t GetGunCount() const override { return mGuns.GetCount(); }
    int32_t GetActorCount() const override { return mActors.GetCount(); }
    int32_t GetVehicleCount() const override { return mVehicles.GetCount(); }
    int32_t GetOutfitCount() const override { return mOutfits.GetCount(); }

    CombatModelFile* GetCombatModel() override { return &mCombatModel; }

    GameTypeFile* GetGameType(uint16_t id) const override { return mGameTypes.Get(id); }
    GameTypeFile* GetGameTypeByName(const KvString& name) const override {
        return mGameTypes.GetByName(name);
    }
    uint16_t FindGameTypeIndex(const KvString& name) const override { return mGameTypes.GetId(name); }
    int32_t GetGameTypeCount() const override { return mGameTypes.GetCount(); }
    KitRestriction* GetKitRestriction(int32_t index) const override { return mKitRestrictions.Get(index); }
    KitRestriction* GetKitRestrictionByName(const KvString& name) const override {
        return mKitRestrictions.GetByName(name);
    }
    int32_t FindKitRestrictionIndex(const KvString& name) const override {
        return mKitRestrictions.GetId(name);
    }
    int32_t GetKitRestrictionCount() const override { return mKitRestrictions.GetCount(); }
    const IOruRulesKitRestriction* FindKitRestriction(const KvString& fileName) const override {
        return GetKitRestrictionByName(fileName);
    }
    // A kit restriction of its own for the caller, loaded from a registered file and handed over
    // whatever the load gave (a failed load leaves it empty and not loaded); no table holds it.
    std::unique_ptr<KitRestriction> LoadKitRestriction(int32_t fileId) const;
    TOEFile* GetTOE() override { return &mTOE; }
    EnvironmentFile* GetEnvironment() override { return &mEnvironment; }
    TOEFile* GetTOEByName(const KvString& name) override;
    EnvironmentFile* GetEnvironmentByName(const KvString& name) override;
    TOEFile* ResetTOE() override;
    GameTypeFile* GetCurrentGameType() const override { return GetGameType(mCurrentGameTypeId); }

    const ExplosionData* GetSmallExplosion() const override { return &mSmallExplosion; }
    const ExplosionData* GetImpactExplosion() const override { return &mImpactExplosion; }
    const ExplosionData* GetMaterialImpactExplosion(int32_t materialCode) const override;
    int32_t GetGeneralExplosionCount() const override { return mGeneralExplosions.GetCount(); }
    const ExplosionData* GetGeneralExplosion(int32_t i) const override;

    // The missions found at start-up, at their shell depth, and the one chosen for play.
    MissionFile* GetMission(uint16_t id) const override { return mMissions.Get(id); }
    int32_t GetMissionCount() const override { return mMissions.GetCount(); }
    MissionFile* GetCurrentMission() override { return &mCurrentMission; }
    // Bare, as save games and journals name it.
    KvString GetCurrentMissionFileName() const override { return mCurrentMission.mFileName.GetFileName(); }
    uint16_t GetCurrentGameTypeId() const { return mCurrentGameTypeId; }
    int16_t GetMissionId(const KvString& fileName) const override;
    bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const override;
    int16_t GetGameTypeId(const KvString& fileName) const override;
    KvString GetMissionFileName(int16_t id) const override;
    bool GetGameTypeName(int16_t id, OruRulesShownName* name) const override;
    int32_t GetObjectiveDefinitionCount() const override {
        return static_cast<int32_t>(mObjectiveDefinitions.size());
    }
    const OruObjectiveDefinition* GetObjectiveDefinition(int32_t index) const override;
    // Message 383: loads the mission to its engine depth as the current mission, with the game
    // type's script when one is named, and tells group 1 that the objectives start again.
    void HandleSelectMission(KvGameMessage* message);

    int32_t GetLoadingTextFileCount() const override { return mLoadingTextFiles.GetCount(); }
    const KvFileName* GetLoadingTextFile(int32_t i) const override;

    const SoundVolEntry& GetSoundVolume(const KvString& soundName) const override;
    uint32_t GetSoundVolumeCount() const override { return mSoundVolumeCount; }
    // Every category file of every data source, the game's own data first; a later file's values
    // replace an earlier one's, while the entry keeps its first running number and category.
    void LoadSoundVolumes() override;
    CampaignFile* GetCampaignFile() override { return &mCampaign; }
    void UnlockMission(const KvFileName& mission) override;
    bool IsMissionUnlocked(const KvFileName& mission) const override {
        return mUnlockedMissions.IsUnlocked(mission);
    }
    void UnlockOutfit(const KvFileName& outfit) override;
    bool IsOutfitUnlocked(const KvFileName& outfit) const override {
        return mUnlockedOutfits.IsUnlocked(outfit);
    }
    void SetBestTime(const KvString& mission, const BestTimeRecord& record) override {
        mBestTimes.SetBestTime(mission, record.mPlayer, record.mTime);
    }
    bool GetBestTime(const KvString& mission, BestTimeRecord& out) const override {
        return mBestTimes.GetBestTime(mission, out);
    }
    bool SaveBestTimes() override;
    // The progress files under their bare names; a missing file is created with no entries.
    void LoadBestTimes();
    void LoadUnlockedMissions();
    void LoadUnlockedOutfits();

    // The folder loaders: every file of the pattern in the folder of every enabled data source,
    // the game's own data first. A file that does not load is logged with its path and skipped.
    void LoadHandHeldItems();
    void LoadProjectiles();
    void LoadGuns();
    void LoadVehicles();
    void LoadOutfits();
    void LoadGameTypes();
    void LoadMissions();
    void LoadKitRestrictions();
    void LoadCombatModel();
    // Appends every "loading*.txt" of the shell folder, each source's own, duplicates included.
    void LoadLoadingTextFiles();

    // Multiplayer exchange of the tables, multiplayer actors and reload: data_sync.cpp.
    // The server, or a game alone: the local player owns group 1.
    bool IsAuthority() const;
    void HandleSynchData(KvGameMessage* message);
    void HandleSynchEnvelope(KvGameMessage* message);
    void HandleSynchBegin(KvGameMessage* message);
    void HandleSynchEnd(KvGameMessage* message);
    void HandleSynchGuns(KvGameMessage* message);
    void HandleSynchHandHeldItems(KvGameMessage* message);
    void HandleSynchActors(KvGameMessage* message);
    void HandleSynchVehicles(KvGameMessage* message);
    void HandleSynchProjectiles(KvGameMessage* message);
    void HandleSynchCombatModel(KvGameMessage* message);
    void HandleSynchGameTypes(KvGameMessage* message);
    void HandleSynchMissions(KvGameMessage* message);
    void HandleSynchCurrentMission(KvGameMessage* message);
    void HandleSynchActorFileNames(KvGameMessage* message);
    void HandleSynchMod(KvGameMessage* message);
    void SendGuns(uint8_t slot);
    void SendHandHeldItems(uint8_t slot);
    void SendActors(uint8_t slot);
    void SendVehicles(uint8_t slot);
    void SendProjectiles(uint8_t slot);
    void SendGameTypes(uint8_t slot);
    void SendMissions(uint8_t slot);
    void SendCombatModel(uint8_t slot);
    void SendCurrentMission(uint8_t slot);
    void SendActorFileNames(uint8_t slot);
    void SendMods(uint8_t slot);
    void SendCurrentMissionToClients();
    bool GetSynchronisationFlag1() const { return mSync.mReceiving; }
    bool GetSynchronisationFlag2() const { return mSync.mSynchronised; }
    int32_t GetMissingModCount() const { return mSync.mMissingMods.GetCount(); }
    // Null out of range.
    const MissingMod* GetMissingMod(int32_t i) const;
    // Platoons 1 to 4; 0 for any other.
    int32_t GetPlatoonActorCount(int32_t platoon) const;
    // Null for a platoon outside 1 to 4.
    const KvArray<uint16_t>* GetPlatoonActorList(int32_t platoon) const;
    bool IsPlatoonActor(int32_t list, uint16_t id) const override;
    // The server's own records are the game's; a client's once the server's have come in.
    bool IsSelectionSyncEnabled() const override { return IsAuthority() || mSync.mSynchronised; }
    void ClearActors();
    void LoadMPActorFiles();
    void ReloadMPActors();
    // Rebuilds every table that depends on the data sources from this machine's own settings.
    void ReloadData() override;
    void ReloadGuns();
    void ReloadHandHeldItems();
    void ReloadProjectiles();
    void ReloadVehicles();
    void ReloadGameTypes();
    void ReloadMissions();
    void ReloadKitRestrictions();
    void ReloadCombatModel();

protected:
    int32_t RegisterCreators() override;
    int32_t RegisterHandlers() override;

private:
    KvString GetRoot() const;
    KvFileName GetProgressPath(const char* name) const;
    // -1 without a directory set.
    int32_t RegisterProgressFile(const char* name) const;
    bool ProgressFileExists(int32_t file) const;
    // Runs the search and hands each file found to `load`; logs once when nothing was found.
    template <typename Load> void ForEachFound(const char* folder, const char* pattern, Load load);
    template <typename R, typename Id>
    void LoadFolder(OruRecordTable<R, Id>& table, const char* folder, const char* pattern,
                    const char* failText);
    void BuildExplosions();
    bool AcceptSynch(const KvGameMessage* message, const char* handler, bool needsExchange) const;
    template <typename R, typename Id>
    void SendTable(const OruRecordTable<R, Id>& table, uint16_t innerId, uint8_t slot);
    template <typename R, typename Id>
    void MergeRecords(OruRecordTable<R, Id>& table, KvGameMessage* message, const char* handler);
    void LoadPlatoonActorFiles(const KvArray<KvFileName>& files, int32_t platoon);
    void AddPlatoonActor(int32_t platoon, uint16_t id);
    int32_t RegisterSynchHandlers();

    OruRecordTable<HandHeldItemFile, uint16_t> mHandHeldItems{100, 10, kNoId};
    OruRecordTable<ProjectileFile, uint16_t> mProjectiles{100, 10, kNoId};
    OruRecordTable<GunFile, uint16_t> mGuns{100, 100, kNoId};
    // Filled on demand, never by a folder load.
    OruRecordTable<ActorFile, uint16_t> mActors{1000, 10, kNoId};
    OruRecordTable<VehicleFile, uint16_t> mVehicles{100, 10, kNoId};
    OruRecordTable<OutfitFile, int32_t> mOutfits{100, 100, kNoIndex};
    OruRecordTable<GameTypeFile, uint16_t> mGameTypes{20, 10, kNoId};
    OruRecordTable<KitRestriction, int32_t> mKitRestrictions{20, 10, kNoIndex};
    OruRecordTable<MissionFile, uint16_t> mMissions{100, 10, kNoId};
    MissionFile mCurrentMission;
    uint16_t mCurrentGameTypeId = kNoId;
    std::vector<OruObjectiveDefinition> mObjectiveDefinitions;
    TOEFile mTOE;
    EnvironmentFile mEnvironment;
    KvArray<KvFileName> mLoadingTextFiles{20};
    CombatModelFile mCombatModel;
    ExplosionData mSmallExplosion;
    ExplosionData mImpactExplosion;
    ExplosionData mImpactExplosionA;
    ExplosionData mImpactExplosionB;
    ExplosionData mImpactExplosionC;
    KvArray<ExplosionData> mGeneralExplosions{3};
    std::unordered_map<std::string, SoundVolEntry> mSoundVolumes;
    uint32_t mSoundVolumeCount = 0;
    CampaignFile mCampaign;
    BestTimes mBestTimes;
    UnlockedMissions mUnlockedMissions;
    UnlockedOutfits mUnlockedOutfits;
    KvDirectories* mDirectories = nullptr;
    OruDataSyncState mSync;

    // The file lists, the campaign states and the shooter statistics (data_mgr_campaign.cpp).
public:
    int32_t GetActorFileNameCount() const override { return mActorFileNames.GetCount(); }
    const KvFileName* GetActorFileName(int32_t i) const override;
    int32_t GetReplayFileNameCount() const override { return mReplayFileNames.GetCount(); }
    const KvFileName* GetReplayFileName(int32_t i) const override;
    void ReloadActorFileNames() override;
    void ReloadReplayFileNames() override;
    void ReloadCampaignStates() override;
    int32_t GetCampaignStateCount() const override { return static_cast<int32_t>(mCampaignStates.size()); }
    int32_t GetCampaignStateFileCount() const override { return mCampaignStateFilesRead; }
    CampaignStateFile* GetCampaignState(uint16_t id) const override;
    CampaignStateFile* GetCampaignStateByName(const KvString& name) const override;
    uint16_t GetCampaignStateId(const KvString& name) const override;
    CampaignStateFile* AddCampaignState() override;
    void SetCurrentCampaignState(CampaignStateFile* state) override { mCurrentCampaignState = state; }
    CampaignStateFile* GetCurrentCampaignState() const override { return mCurrentCampaignState; }
    void ResetCurrentCampaignState() override;
    bool SaveCurrentCampaignStateAs(const KvFileName& path) override;
    bool SaveCurrentCampaignState() override;
    bool SaveCampaignStateFile() override;
    bool LoadNewCampaign(const KvFileName& path) override;
    void SetCampaignMode(uint8_t on) override { mCampaignMode = on; }
    uint8_t IsCampaignMode() const override { return mCampaignMode; }
    bool IsCampaignActive() const override { return mCampaignMode != 0 && mCurrentCampaignState; }
    KvString GetCurrentCampaignStateName() const override;
    bool IsQuickSaveRefused() const override;
    void WriteCurrentCampaignState(KvBinaryWriter& out) const override;
    bool ReadCurrentCampaignState(KvBinaryReader& in, bool apply) override;
    void GatherShooterStatistics() override;
    bool GetShooterStatistics(int32_t objectId, ShooterRecord& out) const override;
    // Message 369 from the authority: its soldiers replace the table, or join it for the further
    // parts of one sending.
    void HandleShooterStatistics(KvGameMessage* message);
    void SendShooterStatistics();
    // Appends what the folders hold; the reloads empty the lists first.
    void ListActorFiles();
    void ListReplayFiles();
    void LoadCampaignStates();

private:
    int32_t RegisterCampaignHandlers();

    KvArray<KvFileName> mActorFileNames{50};
    KvArray<KvFileName> mReplayFileNames{20};
    std::vector<std::unique_ptr<CampaignStateFile>> mCampaignStates;
    std::unordered_map<std::string, uint16_t> mCampaignStateNames;
    int32_t mCampaignStateFilesRead = 0;
    CampaignStateFile* mCurrentCampaignState = nullptr;
    uint8_t mCampaignMode = 0;
    ShooterTable mShooterStatistics;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruDataMgr* gOruDataMgr;
