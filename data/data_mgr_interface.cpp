/*
 * Supplies the data manager that callers reach until another is installed, so they can call
 * through gIOruDataMgr without testing the pointer. The fallback keeps no state: record getters
 * answer null, counts answer 0 and name lookups answer the interface's not-found values, whatever
 * is asked. GetDefaultOruDataMgr hands out the same object, so the global can be pointed back to
 * it later.
 */
#include "data/data_mgr_interface.h"

namespace {

// Answers as a data manager with empty tables does.
class OruDefaultDataMgr final : public IOruDataMgr {
public:
    int32_t Initialize() override { return 0; }
    // The fallback is no KvManager, so a caller has to test this result for null.
    KvManager* AsManager() override { return nullptr; }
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
    // Not found is 0xFFFF in an unsigned type, so a test for a negative id would miss it.
    uint16_t FindHandHeldItemIndex(const KvString&) const override { return kNoId; }
    uint16_t FindProjectileIndex(const KvString&) const override { return kNoId; }
    uint16_t FindGunIndex(const KvString&) const override { return kNoId; }
    uint16_t FindVehicleIndex(const KvString&) const override { return kNoId; }
    // Outfit indices are signed and use -1, unlike the 16-bit ids above.
    int32_t FindOutfitIndex(const KvString&) const override { return kNoIndex; }
    int32_t GetHandHeldItemCount() const override { return 0; }
    int32_t GetProjectileCount() const override { return 0; }
    int32_t GetGunCount() const override { return 0; }
    int32_t GetVehicleCount() const override { return 0; }
    int32_t GetOutfitCount() const override { return 0; }
    CombatModelFile* GetCombatModel() override { return nullptr; }
    const ExplosionData* GetSmallExplosion() const override { return nullptr; }
    const ExplosionData* GetImpactExplosion() const override { return nullptr; }
    const ExplosionData* GetMaterialImpactExplosion(int32_t) const override { return nullptr; }
    int32_t GetGeneralExplosionCount() const override { return 0; }
    const ExplosionData* GetGeneralExplosion(int32_t) const override { return nullptr; }
    int32_t GetLoadingTextFileCount() const override { return 0; }
    const KvFileName* GetLoadingTextFile(int32_t) const override { return nullptr; }
};

OruDefaultDataMgr sDefaultDataMgr;

} // namespace

// The address of a static object is a constant, so static constructors in other source files
// already find this pointer set.
IOruDataMgr* gIOruDataMgr = &sDefaultDataMgr;

IOruDataMgr* GetDefaultOruDataMgr() {
    return &sDefaultDataMgr;
}
