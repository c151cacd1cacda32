#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

class CombatModelFile;
class ExplosionData;
class GunFile;
class HandHeldItemFile;
class KvFileName;
class KvManager;
class OutfitFile;
class ProjectileFile;
class VehicleFile;

// What every other subsystem asks of the data manager. Records are found by bare lower-case file
// name or by id; a record handed out stays the data manager's. Ids answer 0xFFFF and indices -1
// for none; a by-id getter answers null for none or an id at or above the count.
class IOruDataMgr {
public:
    static constexpr uint16_t kNoId = 0xFFFF;
    static constexpr int32_t kNoIndex = -1;

    virtual int32_t Initialize() = 0;
    virtual KvManager* AsManager() = 0;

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

    virtual CombatModelFile* GetCombatModel() = 0;

    virtual const ExplosionData* GetSmallExplosion() const = 0;
    virtual const ExplosionData* GetImpactExplosion() const = 0;
    // By the material code of the surface hit.
    virtual const ExplosionData* GetMaterialImpactExplosion(int32_t materialCode) const = 0;
    virtual int32_t GetGeneralExplosionCount() const = 0;
    virtual const ExplosionData* GetGeneralExplosion(int32_t i) const = 0;

    virtual int32_t GetLoadingTextFileCount() const = 0;
    // Full path; null out of range.
    virtual const KvFileName* GetLoadingTextFile(int32_t i) const = 0;

protected:
    ~IOruDataMgr() = default;
};

// The data manager, or until there is one an object that holds no records.
extern IOruDataMgr* gIOruDataMgr;
// The object gIOruDataMgr falls back to.
IOruDataMgr* GetDefaultOruDataMgr();
