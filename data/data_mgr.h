#pragma once

#include <cstdint>

#include "data/files/combat_model_file.h"
#include "data/files/explosion_data.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/outfit_file.h"
#include "data/files/projectile_file.h"
#include "data/files/vehicle_file.h"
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
    void SetDirectories(const KvDirectories* directories) { mDirectories = directories; }

    int32_t Initialize() override;
    const char* GetClassName() const override { return "Data Manager"; }

    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override { return mHandHeldItems.Get(id); }
    HandHeldItemFile* GetHandHeldItemByName(const KvString& name) const override;
    ProjectileFile* GetProjectile(uint16_t id) const override { return mProjectiles.Get(id); }
    ProjectileFile* GetProjectileByName(const KvString& name) const override;
    GunFile* GetGun(uint16_t id) const override { return mGuns.Get(id); }
    GunFile* GetGunByName(const KvString& name) const override;
    VehicleFile* GetVehicle(uint16_t id) const override { return mVehicles.Get(id); }
    VehicleFile* GetVehicleByName(const KvString& name) const override;
    OutfitFile* GetOutfit(int32_t index) const override { return mOutfits.Get(index); }
    OutfitFile* GetOutfitByName(const KvString& name) const override;

    uint16_t FindHandHeldItemIndex(const KvString& name) const override { return mHandHeldItems.GetId(name); }
    uint16_t FindProjectileIndex(const KvString& name) const override { return mProjectiles.GetId(name); }
    uint16_t FindGunIndex(const KvString& name) const override { return mGuns.GetId(name); }
    uint16_t FindVehicleIndex(const KvString& name) const override { return mVehicles.GetId(name); }
    int32_t FindOutfitIndex(const KvString& name) const override { return mOutfits.GetId(name); }

    int32_t GetHandHeldItemCount() const override { return mHandHeldItems.GetCount(); }
    int32_t GetProjectileCount() const override { return mProjectiles.GetCount(); }
    int32_t GetGunCount() const override { return mGuns.GetCount(); }
    int32_t GetVehicleCount() const override { return mVehicles.GetCount(); }
    int32_t GetOutfitCount() const override { return mOutfits.GetCount(); }

    CombatModelFile* GetCombatModel() override { return &mCombatModel; }

    const ExplosionData* GetSmallExplosion() const override { return &mSmallExplosion; }
    const ExplosionData* GetImpactExplosion() const override { return &mImpactExplosion; }
    const ExplosionData* GetMaterialImpactExplosion(int32_t materialCode) const override;
    int32_t GetGeneralExplosionCount() const override { return mGeneralExplosions.GetCount(); }
    const ExplosionData* GetGeneralExplosion(int32_t i) const override;

    int32_t GetLoadingTextFileCount() const override { return mLoadingTextFiles.GetCount(); }
    const KvFileName* GetLoadingTextFile(int32_t i) const override;

    // The folder loaders: every file of the pattern in the folder of every enabled data source,
    // the game's own data first. A file that does not load is logged with its path and skipped.
    void LoadHandHeldItems();
    void LoadProjectiles();
    void LoadGuns();
    void LoadVehicles();
    void LoadOutfits();
    void LoadCombatModel();
    // Appends every "loading*.txt" of the shell folder, each source's own, duplicates included.
    void LoadLoadingTextFiles();

protected:
    int32_t RegisterCreators() override;

private:
    KvString GetRoot() const;
    // Runs the search and hands each file found to `load`; logs once when nothing was found.
    template <typename Load> void ForEachFound(const char* folder, const char* pattern, Load load);
    template <typename R, typename Id>
    void LoadFolder(OruRecordTable<R, Id>& table, const char* folder, const char* pattern,
                    const char* failText);
    void BuildExplosions();

    OruRecordTable<HandHeldItemFile, uint16_t> mHandHeldItems{100, 10, kNoId};
    OruRecordTable<ProjectileFile, uint16_t> mProjectiles{100, 10, kNoId};
    OruRecordTable<GunFile, uint16_t> mGuns{100, 100, kNoId};
    OruRecordTable<VehicleFile, uint16_t> mVehicles{100, 10, kNoId};
    OruRecordTable<OutfitFile, int32_t> mOutfits{100, 100, kNoIndex};
    KvArray<KvFileName> mLoadingTextFiles{20};
    CombatModelFile mCombatModel;
    ExplosionData mSmallExplosion;
    ExplosionData mImpactExplosion;
    ExplosionData mImpactExplosionA;
    ExplosionData mImpactExplosionB;
    ExplosionData mImpactExplosionC;
    KvArray<ExplosionData> mGeneralExplosions{3};
    const KvDirectories* mDirectories = nullptr;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruDataMgr* gOruDataMgr;
