#include "data/data_mgr.h"

#include <exception>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_data.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"

OruDataMgr* gOruDataMgr = nullptr;

namespace {

// A folder searched on this machine, as it spells it.
std::string DataMgrHostPath(const KvString& path) {
    return PlatHostPath(path.Chars() ? path.Chars() : "");
}

void DataMgrSetZone(ExplosionZone& zone, float nearHalfHeight, float nearHalfWidth, float farHalfHeight,
                    float farHalfWidth, float length) {
    zone = ExplosionZone{nearHalfHeight, nearHalfWidth, farHalfHeight, farHalfWidth, length};
}

void DataMgrSetColumn(ExplosionData& explosion, int32_t column, float v0, float v1, float v2, float k1,
                      float k2) {
    float* values = explosion.mCombatCoefficients[column];
    values[ExplosionData::kRowV0] = v0;
    values[ExplosionData::kRowV1] = v1;
    values[ExplosionData::kRowV2] = v2;
    values[ExplosionData::kRowK1] = k1;
    values[ExplosionData::kRowK2] = k2;
}

void DataMgrSetBlast(ExplosionData& explosion, bool directional, float radius) {
    explosion.mDirectional = directional ? 1 : 0;
    explosion.mBlastRadius = radius;
    explosion.mBlastRadiusSquared = radius * radius;
}

// The impact explosions differ only in their reach.
ExplosionData DataMgrImpactExplosion(float reach) {
    ExplosionData explosion;
    DataMgrSetBlast(explosion, true, reach);
    DataMgrSetZone(explosion.mFrontZone, 0.75f, 0.75f, 1.25f, 1.25f, reach);
    DataMgrSetZone(explosion.mBackZone, 1.0f, 0.25f, 1.25f, 0.375f, 1.0f);
    DataMgrSetColumn(explosion, 2, 892.857f, -52.1429f, -25.0f, 2.5f, 0.0015f);
    return explosion;
}

} // namespace

OruDataMgr::OruDataMgr() {
    BuildExplosions();
}

OruDataMgr::~OruDataMgr() = default;

void OruDataMgr::BuildExplosions() {
    DataMgrSetBlast(mSmallExplosion, true, 1.0f);
    DataMgrSetZone(mSmallExplosion.mFrontZone, 1.0f, 0.25f, 1.25f, 0.375f, 1.0f);
    DataMgrSetZone(mSmallExplosion.mBackZone, 1.0f, 0.25f, 1.25f, 0.375f, 1.0f);
    DataMgrSetColumn(mSmallExplosion, 0, 0.0f, 0.0f, 0.0f, 0.5f, 0.002f);
    DataMgrSetColumn(mSmallExplosion, 2, 892.857f, -52.1429f, -25.0f, 2.5f, 0.0015f);
    mImpactExplosion = DataMgrImpactExplosion(3.0f);
    mImpactExplosionA = DataMgrImpactExplosion(4.0f);
    mImpactExplosionB = DataMgrImpactExplosion(3.0f);
    mImpactExplosionC = DataMgrImpactExplosion(4.0f);
    for (float radius : {3.0f, 6.0f, 12.0f}) {
        ExplosionData general;
        DataMgrSetBlast(general, false, radius);
        DataMgrSetColumn(general, 0, 930.571f, -1.02543f, 0.000328571f, 0.5f, 0.002f);
        mGeneralExplosions.Add(general);
    }
}

int32_t OruDataMgr::RegisterCreators() {
    if (gKvObjectFactory) {
        gKvObjectFactory->Register(kClassId_GunFile, &GunFile::Create);
        gKvObjectFactory->Register(kClassId_HandHeldItemFile, &HandHeldItemFile::Create);
        gKvObjectFactory->Register(kClassId_ProjectileFile, &ProjectileFile::Create);
        gKvObjectFactory->Register(kClassId_VehicleFile, &VehicleFile::Create);
        gKvObjectFactory->Register(kClassId_CombatModelFile, &CombatModelFile::Create);
    }
    return 0;
}

int32_t OruDataMgr::Initialize() {
    int32_t result = KvGameDataMgr::Initialize();
    if (result == 0) {
        try {
            KvMemoryLog("OruDataMgr::Initialize: Start");
            LoadHandHeldItems();
            KvMemoryLog("OruDataMgr::Initialize: Handheld items done");
            LoadProjectiles();
            KvMemoryLog("OruDataMgr::Initialize: Projectiles loaded");
            LoadGuns();
            KvMemoryLog("OruDataMgr::Initialize: Guns loaded");
            LoadVehicles();
            KvMemoryLog("OruDataMgr::Initialize: Vehicles loaded");
            // Sound volumes, the file lists, campaign states, best times, game types, missions and
            // kit restrictions come with their file classes; their lines keep the log's shape.
            KvMemoryLog("OruDataMgr::Initialize: Sound vol entries loaded");
            LoadCombatModel();
            KvMemoryLog("OruDataMgr::Initialize: Combat model loaded");
            KvMemoryLog("OruDataMgr::Initialize: Characters list loaded");
            KvMemoryLog("OruDataMgr::Initialize: Journals list loaded");
            KvMemoryLog("OruDataMgr::Initialize: Campaign state files loaded");
            KvMemoryLog("OruDataMgr::Initialize: Best times loaded");
            KvMemoryLog("OruDataMgr::Initialize: Game types loaded");
            KvMemoryLog("OruDataMgr::Initialize: Mission lobbies loaded");
            KvMemoryLog("OruDataMgr::Initialize: Kit restrictions");
            LoadOutfits();
            KvMemoryLog("OruDataMgr::Initialize: Outfits loaded");
            KvMemoryLog("OruDataMgr::Initialize: Unlocked missions loaded");
            KvMemoryLog("OruDataMgr::Initialize: Unlocked outfits loaded");
            KvMemoryLog("OruDataMgr::Initialize: Multiplayer Actors loaded");
            LoadLoadingTextFiles();
            KvMemoryLog("OruDataMgr::Initialize: Loading text files loaded");
        } catch (const std::exception& error) {
            KvLog("OruDataMgr::Initialize: Loading stopped: ", error.what());
            result = -1;
        } catch (...) {
            KvLog("OruDataMgr::Initialize: Loading stopped");
            result = -1;
        }
    }
    SetInitialized(true);
    return result;
}

KvString OruDataMgr::GetRoot() const {
    return mDirectories ? mDirectories->mRoot : KvDirectories::GetDefaultRoot();
}

template <typename Load> void OruDataMgr::ForEachFound(const char* folder, const char* pattern, Load load) {
    const KvString folderPath = GetRoot() + folder;
    KvFileName search;
    bool found = search.FindFirstIn(KvString(pattern), folderPath);
    if (!found) {
        // An empty table is legal, but a missing data folder is the usual reason for one.
        KvLog("OruDataMgr: Found no ", pattern, " in ", DataMgrHostPath(folderPath));
    }
    while (found) {
        load(static_cast<const KvFileName&>(search));
        found = search.FindNext();
    }
    search.FindClose();
}

template <typename R, typename Id>
void OruDataMgr::LoadFolder(OruRecordTable<R, Id>& table, const char* folder, const char* pattern,
                            const char* failText) {
    ForEachFound(folder, pattern, [&](const KvFileName& found) { table.LoadFound(found, failText); });
}

void OruDataMgr::LoadHandHeldItems() {
    LoadFolder(mHandHeldItems, "\\data\\equip", "*.itm", "OruDataMgr: Could not load hand held item file ");
}

void OruDataMgr::LoadProjectiles() {
    LoadFolder(mProjectiles, "\\data\\equip", "*.prj", "OruDataMgr: Could not load projectile file ");
}

void OruDataMgr::LoadGuns() {
    LoadFolder(mGuns, "\\data\\equip", "*.gun", "OruDataMgr: Could not load gun file ");
}

void OruDataMgr::LoadVehicles() {
    LoadFolder(mVehicles, "\\data\\actor", "*.vcl", "OruDataMgr: Could not load vehicle file ");
}

void OruDataMgr::LoadOutfits() {
    LoadFolder(mOutfits, "\\data\\outfits", "*.off", "OruDataMgr: Could not load outfits file ");
}

void OruDataMgr::LoadCombatModel() {
    static const char* const kName = "CmbtModl.xml";
    KvFileData* files = GetFileData();
    KvFileName resolved;
    resolved.FindNamed(KvString(kName));
    if (!files || !resolved.IsFound()) {
        KvLog("OruDataMgr: Found no ", kName, " in any data source under ", DataMgrHostPath(GetRoot()),
              "; the combat model keeps its defaults");
        return;
    }
    const KvString key = resolved.GetFileName();
    // A failed load has logged its reason; the defaults are a playable combat model.
    if (!mCombatModel.Load(files->Register(key))) {
        mCombatModel.Reset();
    }
    mCombatModel.mFileName = KvFileName(key);
}

void OruDataMgr::LoadLoadingTextFiles() {
    ForEachFound("\\data\\shell", "loading*.txt",
                 [&](const KvFileName& found) { mLoadingTextFiles.Add(KvFileName(found.GetPath())); });
}

HandHeldItemFile* OruDataMgr::GetHandHeldItemByName(const KvString& name) const {
    return mHandHeldItems.GetByName(name);
}

ProjectileFile* OruDataMgr::GetProjectileByName(const KvString& name) const {
    return mProjectiles.GetByName(name);
}

GunFile* OruDataMgr::GetGunByName(const KvString& name) const {
    return mGuns.GetByName(name);
}

VehicleFile* OruDataMgr::GetVehicleByName(const KvString& name) const {
    return mVehicles.GetByName(name);
}

OutfitFile* OruDataMgr::GetOutfitByName(const KvString& name) const {
    return mOutfits.GetByName(name);
}

const ExplosionData* OruDataMgr::GetMaterialImpactExplosion(int32_t materialCode) const {
    switch (materialCode) {
    case 1:
    case 3:
    case 11:
    case 26:
        return &mImpactExplosionB;
    case 2:
    case 5:
    case 20:
    case 24:
        return &mImpactExplosionC;
    case 4:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        return &mImpactExplosionA;
    default:
        return &mImpactExplosion;
    }
}

const ExplosionData* OruDataMgr::GetGeneralExplosion(int32_t i) const {
    return i >= 0 && i < mGeneralExplosions.GetCount() ? &mGeneralExplosions[i] : nullptr;
}

const KvFileName* OruDataMgr::GetLoadingTextFile(int32_t i) const {
    return i >= 0 && i < mLoadingTextFiles.GetCount() ? &mLoadingTextFiles[i] : nullptr;
}
