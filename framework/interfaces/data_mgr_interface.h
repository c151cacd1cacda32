#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "framework/interfaces/data_records.h"

class ActorFile;
class CampaignFile;
class CampaignStateFile;
class KvBinaryReader;
class KvBinaryWriter;
class CombatModelFile;
class EnvironmentFile;
class ExplosionData;
class GameTypeFile;
class GunFile;
class HandHeldItemFile;
class KitRestriction;
class MissionFile;
class KvFileName;
class OutfitFile;
class ProjectileFile;
class TOEFile;
class VehicleFile;

// A kit-restriction record of the data manager.
class IOruRulesKitRestriction {
public:
    virtual const KvString& GetName() const = 0;
    virtual bool IsActorAllowed(const KvString& actorFile) const = 0;
    virtual bool IsKitAllowed(const KvString& actorFile, const KvString& kitFile) const = 0;
    virtual KvString GetDefaultActor() const = 0;
    virtual const KvString& GetDefaultKit(const KvString& actorFile) const = 0;

protected:
    ~IOruRulesKitRestriction() = default;
};

// A record's shown name: the string of its id, or the text itself when the id is -1.
struct OruRulesShownName {
    int32_t mStringId = -1;
    KvString mText;
};

// One objective of the current mission as its file defines it.
struct OruObjectiveDefinition {
    int32_t mScriptId = 0;
    KvString mText;
    int32_t mStringId = -1; // -1: the text as written
    KvString mDescription;
    int32_t mDescriptionId = -1;
    uint8_t mAddPregame = 0;
};

// The loaded mission's choices that override the player's options in a single-player game.
struct OruRulesMissionSettings {
    uint32_t mAutoTarget = 0;
    uint8_t mUseDefaultPlan = 0;
    uint8_t mAutoReload = 0;
    uint8_t mHeartbeatOn = 0;
    uint8_t mThreatIndicatorOn = 0;
};

// What every other subsystem asks of the data manager: its records by bare lower-case file name
// or by id, and the loaded mission. A record handed out stays the data manager's. Ids answer
// 0xFFFF and indices -1 for none; a by-id getter answers null for none or an id past the count.
class IOruDataMgr {
public:
    static constexpr uint16_t kNoId = 0xFFFF;
    static constexpr int32_t kNoIndex = -1;

    virtual HandHeldItemFile* GetHandHeldItem(uint16_t id) const = 0;
    virtual HandHeldItemFile* GetHandHeldItemByName(const KvString& name) const = 0;
    virtual ProjectileFile* GetProjectile(uint16_t id) const = 0;
    virtual ProjectileFile* GetProjectileByName(const KvString& name) const = 0;
    virtual GunFile* GetGun(uint16_t id) const = 0;
    virtual GunFile* GetGunByName(const KvString& name) const = 0;
    virtual VehicleFile* GetVehicle(uint16_t id) const = 0;
    virtual VehicleFile* GetVehicleByName(const KvString& name) const = 0;
    virtual OutfitFile* GetOutfit(int32_t index) const = 0;
    virtual OutfitFile* GetOutfitByName(const KvString& name) const = 0;

    virtual uint16_t FindHandHeldItemIndex(const KvString& name) const = 0;
    virtual uint16_t FindProjectileIndex(const KvString& name) const = 0;
    virtual uint16_t FindGunIndex(const KvString& name) const = 0;
    virtual uint16_t FindVehicleIndex(const KvString& name) const = 0;
    virtual int32_t FindOutfitIndex(const KvString& name) const = 0;

    virtual int32_t GetHandHeldItemCount() const = 0;
    virtual int32_t GetProjectileCount() const = 0;
    virtual int32_t GetGunCount() const = 0;
    virtual int32_t GetVehicleCount() const = 0;
    virtual int32_t GetOutfitCount() const = 0;

    virtual ActorFile* GetActor(uint16_t id) const = 0;
    // May load the actor file, as GetActorId does.
    virtual ActorFile* GetActorByName(const KvString& name) = 0;
    // An actor not yet in the table is loaded from the data sources and added; a name no data
    // source holds, or a file that does not load (logged once), answers 0xFFFF.
    virtual uint16_t GetActorId(const KvString& name) = 0;
    virtual int32_t GetActorCount() const = 0;

    virtual CombatModelFile* GetCombatModel() = 0;

    // Game types by 16-bit id, kit restrictions by 32-bit index.
    virtual GameTypeFile* GetGameType(uint16_t id) const = 0;
    virtual GameTypeFile* GetGameTypeByName(const KvString& name) const = 0;
    virtual uint16_t FindGameTypeIndex(const KvString& name) const = 0;
    virtual int32_t GetGameTypeCount() const = 0;
    virtual KitRestriction* GetKitRestriction(int32_t index) const = 0;
    virtual KitRestriction* GetKitRestrictionByName(const KvString& name) const = 0;
    virtual int32_t FindKitRestrictionIndex(const KvString& name) const = 0;
    virtual int32_t GetKitRestrictionCount() const = 0;
    // The TOE and the environment in use.
    virtual TOEFile* GetTOE() = 0;
    virtual EnvironmentFile* GetEnvironment() = 0;
    // Load the member from the named file unless it already came from exactly that name.
    virtual TOEFile* GetTOEByName(const KvString& name) = 0;
    virtual EnvironmentFile* GetEnvironmentByName(const KvString& name) = 0;
    // Empties the TOE and its file name, so the next load by name reads the file again.
    virtual TOEFile* ResetTOE() = 0;
    // The mission chosen for play, read before its load starts.
    virtual MissionFile* GetCurrentMission() = 0;
    // The missions the menus list, by 16-bit index; null past the count.
    virtual MissionFile* GetMission(uint16_t id) const = 0;
    virtual int32_t GetMissionCount() const = 0;
    // Null while no game type is selected.
    virtual GameTypeFile* GetCurrentGameType() const = 0;

    virtual const ExplosionData* GetSmallExplosion() const = 0;
    virtual const ExplosionData* GetImpactExplosion() const = 0;
    // By the material code of the surface hit.
    virtual const ExplosionData* GetMaterialImpactExplosion(int32_t materialCode) const = 0;
    virtual int32_t GetGeneralExplosionCount() const = 0;
    virtual const ExplosionData* GetGeneralExplosion(int32_t i) const = 0;

    virtual int32_t GetLoadingTextFileCount() const = 0;
    // Full path; null out of range.
    virtual const KvFileName* GetLoadingTextFile(int32_t i) const = 0;

    // Null when no record has that file name.
    virtual const IOruRulesKitRestriction* FindKitRestriction(const KvString& fileName) const = 0;
    // -1 when the file has no record.
    virtual int16_t GetMissionId(const KvString& fileName) const = 0;
    virtual int16_t GetGameTypeId(const KvString& fileName) const = 0;
    // The bare file name of the mission of the id; empty when there is none.
    virtual KvString GetMissionFileName(int16_t id) const = 0;
    // False when there is no record of the id.
    virtual bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const = 0;
    virtual bool GetGameTypeName(int16_t id, OruRulesShownName* name) const = 0;

    // The current mission's objectives, in file order.
    virtual int32_t GetObjectiveDefinitionCount() const = 0;
    virtual const OruObjectiveDefinition* GetObjectiveDefinition(int32_t index) const = 0;
    // False when no loaded mission holds settings.
    virtual bool GetMissionSettings(OruRulesMissionSettings* out) const = 0;
    // The bare file name of the loaded mission; empty when none is loaded.
    virtual KvString GetCurrentMissionFileName() const = 0;
    // A soldier's shown name; empty when there is none.
    virtual KvWString GetSoldierName(int32_t objectId) const = 0;

    // Sound volumes by the sound's full lower-case file name; an unknown name answers an entry
    // of zeros. LoadSoundVolumes rereads every category of every data source.
    virtual const SoundVolEntry& GetSoundVolume(const KvString& soundName) const = 0;
    virtual uint32_t GetSoundVolumeCount() const = 0;
    virtual void LoadSoundVolumes() = 0;
    // The campaign being played; null when there is none.
    virtual CampaignFile* GetCampaignFile() = 0;
    // The player's progress. Unlocking saves its list at once; best times only by SaveBestTimes.
    virtual void UnlockMission(const KvFileName& mission) = 0;
    virtual bool IsMissionUnlocked(const KvFileName& mission) const = 0;
    virtual void UnlockOutfit(const KvFileName& outfit) = 0;
    virtual bool IsOutfitUnlocked(const KvFileName& outfit) const = 0;
    virtual void SetBestTime(const KvString& mission, const BestTimeRecord& record) = 0;
    virtual bool GetBestTime(const KvString& mission, BestTimeRecord& out) const = 0;
    virtual bool SaveBestTimes() = 0;

    // The file lists the menus show: bare actor file names and full replay paths.
    virtual int32_t GetActorFileNameCount() const = 0;
    virtual const KvFileName* GetActorFileName(int32_t i) const = 0;
    virtual int32_t GetReplayFileNameCount() const = 0;
    virtual const KvFileName* GetReplayFileName(int32_t i) const = 0;
    virtual void ReloadActorFileNames() = 0;
    virtual void ReloadReplayFileNames() = 0;
    // Whether the actor of the id is one of the multiplayer soldiers of list 1 to 4; false for
    // any other list.
    virtual bool IsPlatoonActor(int32_t list, uint16_t id) const = 0;
    // A player's choice of soldier and kit names this machine's records: it travels only once
    // they are the server's.
    virtual bool IsSelectionSyncEnabled() const = 0;
    // The campaign states of the save folder, by id in the order they were read; a state that
    // could not be read leaves a null entry.
    virtual void ReloadCampaignStates() = 0;
    // Every data file read again from the data sources as the mods system now orders them.
    virtual void ReloadData() = 0;
    virtual int32_t GetCampaignStateCount() const = 0;
    virtual int32_t GetCampaignStateFileCount() const = 0;
    virtual CampaignStateFile* GetCampaignState(uint16_t id) const = 0;
    virtual CampaignStateFile* GetCampaignStateByName(const KvString& name) const = 0;
    virtual uint16_t GetCampaignStateId(const KvString& name) const = 0;
    // A new default state owned by the data manager; neither named nor current.
    virtual CampaignStateFile* AddCampaignState() = 0;
    virtual void SetCurrentCampaignState(CampaignStateFile* state) = 0;
    virtual CampaignStateFile* GetCurrentCampaignState() const = 0;
    virtual void ResetCurrentCampaignState() = 0;
    // False, logged, when nothing was written, so the player can be told.
    virtual bool SaveCurrentCampaignStateAs(const KvFileName& path) = 0;
    virtual bool SaveCurrentCampaignState() = 0;
    // The whole current campaign state into its file in the current save-game folder, with the
    // extension "csf".
    virtual bool SaveCampaignStateFile() = 0;
    // Loads the campaign and moves the current save folders into its mod; false when the
    // campaign lies in no mod and the folders stay.
    virtual bool LoadNewCampaign(const KvFileName& path) = 0;
    virtual void SetCampaignMode(uint8_t on) = 0;
    virtual uint8_t IsCampaignMode() const = 0;
    // A single-player campaign is played and has its state.
    virtual bool IsCampaignActive() const = 0;
    // What a save game keeps of the active campaign: the state's file name, whether its first
    // option refuses quick saves, and the state's binary form without its header. The read
    // takes the state only when it read whole; with `apply` false it only checks the bytes.
    virtual KvString GetCurrentCampaignStateName() const = 0;
    virtual bool IsQuickSaveRefused() const = 0;
    virtual void WriteCurrentCampaignState(KvBinaryWriter& out) const = 0;
    virtual bool ReadCurrentCampaignState(KvBinaryReader& in, bool apply) = 0;

    // The shooting of the last mission: rebuilt from the soldiers on the authority and sent to
    // the others, looked up by soldier object id.
    virtual void GatherShooterStatistics() = 0;
    virtual bool GetShooterStatistics(int32_t objectId, ShooterRecord& out) const = 0;

protected:
    ~IOruDataMgr() = default;
};

// Until a data manager is wired: no records and no loaded mission.
class OruDefaultDataMgr : public IOruDataMgr {
public:
    static OruDefaultDataMgr& Instance();

    HandHeldItemFile* GetHandHeldItem(uint16_t) const override { return nullptr; }
    HandHeldItemFile* GetHandHeldItemByName(const KvString&) const override { return nullptr; }
    ProjectileFile* GetProjectile(uint16_t) const override { return nullptr; }
    ProjectileFile* GetProjectileByName(const KvString&) const override { return nullptr; }
    GunFile* GetGun(uint16_t) const override { return nullptr; }
    GunFile* GetGunByName(const KvString&) const override { return nullptr; }
    VehicleFile* GetVehicle(uint16_t) const override { return nullptr; }
    VehicleFile* GetVehicleByName(const KvString&) const override { return nullptr; }
    OutfitFile* GetOutfit(int32_t) const override { return nullptr; }
    OutfitFile* GetOutfitByName(const KvString&) const override { return nullptr; }
    uint16_t FindHandHeldItemIndex(const KvString&) const override { return kNoId; }
    uint16_t FindProjectileIndex(const KvString&) const override { return kNoId; }
    uint16_t FindGunIndex(const KvString&) const override { return kNoId; }
    uint16_t FindVehicleIndex(const KvString&) const override { return kNoId; }
    int32_t FindOutfitIndex(const KvString&) const override { return kNoIndex; }
    int32_t GetHandHeldItemCount() const override { return 0; }
    int32_t GetProjectileCount() const override { return 0; }
    int32_t GetGunCount() const override { return 0; }
    int32_t GetVehicleCount() const override { return 0; }
    int32_t GetOutfitCount() const override { return 0; }
    ActorFile* GetActor(uint16_t) const override { return nullptr; }
    ActorFile* GetActorByName(const KvString&) override { return nullptr; }
    uint16_t GetActorId(const KvString&) override { return kNoId; }
    int32_t GetActorCount() const override { return 0; }
    CombatModelFile* GetCombatModel() override { return nullptr; }
    GameTypeFile* GetGameType(uint16_t) const override { return nullptr; }
    GameTypeFile* GetGameTypeByName(const KvString&) const override { return nullptr; }
    uint16_t FindGameTypeIndex(const KvString&) const override { return kNoId; }
    int32_t GetGameTypeCount() const override { return 0; }
    KitRestriction* GetKitRestriction(int32_t) const override { return nullptr; }
    KitRestriction* GetKitRestrictionByName(const KvString&) const override { return nullptr; }
    int32_t FindKitRestrictionIndex(const KvString&) const override { return kNoIndex; }
    int32_t GetKitRestrictionCount() const override { return 0; }
    TOEFile* GetTOE() override { return nullptr; }
    EnvironmentFile* GetEnvironment() override { return nullptr; }
    TOEFile* GetTOEByName(const KvString&) override { return nullptr; }
    EnvironmentFile* GetEnvironmentByName(const KvString&) override { return nullptr; }
    TOEFile* ResetTOE() override { return nullptr; }
    MissionFile* GetCurrentMission() override { return nullptr; }
    MissionFile* GetMission(uint16_t) const override { return nullptr; }
    int32_t GetMissionCount() const override { return 0; }
    GameTypeFile* GetCurrentGameType() const override { return nullptr; }
    const ExplosionData* GetSmallExplosion() const override { return nullptr; }
    const ExplosionData* GetImpactExplosion() const override { return nullptr; }
    const ExplosionData* GetMaterialImpactExplosion(int32_t) const override { return nullptr; }
    int32_t GetGeneralExplosionCount() const override { return 0; }
    const ExplosionData* GetGeneralExplosion(int32_t) const override { return nullptr; }
    int32_t GetLoadingTextFileCount() const override { return 0; }
    const KvFileName* GetLoadingTextFile(int32_t) const override { return nullptr; }

    const IOruRulesKitRestriction* FindKitRestriction(const KvString& fileName) const override;
    int16_t GetMissionId(const KvString& fileName) const override;
    int16_t GetGameTypeId(const KvString& fileName) const override;
    KvString GetMissionFileName(int16_t) const override { return KvString(""); }
    bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const override;
    bool GetGameTypeName(int16_t id, OruRulesShownName* name) const override;
    int32_t GetObjectiveDefinitionCount() const override { return 0; }
    const OruObjectiveDefinition* GetObjectiveDefinition(int32_t index) const override;
    bool GetMissionSettings(OruRulesMissionSettings* out) const override;
    KvString GetCurrentMissionFileName() const override { return KvString(""); }
    KvWString GetSoldierName(int32_t objectId) const override;
    const SoundVolEntry& GetSoundVolume(const KvString& soundName) const override;
    uint32_t GetSoundVolumeCount() const override { return 0; }
    void LoadSoundVolumes() override {}
    CampaignFile* GetCampaignFile() override { return nullptr; }
    void UnlockMission(const KvFileName&) override {}
    bool IsMissionUnlocked(const KvFileName&) const override { return false; }
    void UnlockOutfit(const KvFileName&) override {}
    bool IsOutfitUnlocked(const KvFileName&) const override { return false; }
    void SetBestTime(const KvString&, const BestTimeRecord&) override {}
    bool GetBestTime(const KvString&, BestTimeRecord&) const override { return false; }
    bool SaveBestTimes() override { return false; }
    int32_t GetActorFileNameCount() const override { return 0; }
    const KvFileName* GetActorFileName(int32_t) const override { return nullptr; }
    int32_t GetReplayFileNameCount() const override { return 0; }
    const KvFileName* GetReplayFileName(int32_t) const override { return nullptr; }
    void ReloadActorFileNames() override {}
    void ReloadReplayFileNames() override {}
    bool IsPlatoonActor(int32_t, uint16_t) const override { return false; }
    bool IsSelectionSyncEnabled() const override { return false; }
    void ReloadCampaignStates() override {}
    void ReloadData() override {}
    int32_t GetCampaignStateCount() const override { return 0; }
    int32_t GetCampaignStateFileCount() const override { return 0; }
    CampaignStateFile* GetCampaignState(uint16_t) const override { return nullptr; }
    CampaignStateFile* GetCampaignStateByName(const KvString&) const override { return nullptr; }
    uint16_t GetCampaignStateId(const KvString&) const override { return kNoId; }
    CampaignStateFile* AddCampaignState() override { return nullptr; }
    void SetCurrentCampaignState(CampaignStateFile*) override {}
    CampaignStateFile* GetCurrentCampaignState() const override { return nullptr; }
    void ResetCurrentCampaignState() override {}
    bool SaveCurrentCampaignStateAs(const KvFileName&) override { return false; }
    bool SaveCurrentCampaignState() override { return false; }
    bool SaveCampaignStateFile() override { return false; }
    bool LoadNewCampaign(const KvFileName&) override { return false; }
    void SetCampaignMode(uint8_t) override {}
    uint8_t IsCampaignMode() const override { return 0; }
    bool IsCampaignActive() const override { return false; }
    KvString GetCurrentCampaignStateName() const override { return KvString(""); }
    bool IsQuickSaveRefused() const override { return false; }
    void WriteCurrentCampaignState(KvBinaryWriter&) const override {}
    // A save that says it carries a campaign cannot be taken without one to read it into.
    bool ReadCurrentCampaignState(KvBinaryReader& in, bool apply) override;
    void GatherShooterStatistics() override {}
    bool GetShooterStatistics(int32_t, ShooterRecord&) const override { return false; }
};

// Never null: the default until the composition root wires the data manager.
extern IOruDataMgr* gIOruDataMgr;
