#include "display/inventory_model_cache.h"

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

// The game's data holding one model.
class OruInventoryModelCacheTest : public ::testing::Test {
protected:
    OruInventoryModelCacheTest() : mOld(PlatGetCurrentFolder()) {
        mDir.Write("data/models/Rifle.kvm", "model");
        mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
    }
    ~OruInventoryModelCacheTest() override {
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }

    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
};

TEST_F(OruInventoryModelCacheTest, AModelIsSharedUntilItsLastUserGivesItBack) {
    OruInventoryModelCache cache;
    OruInventoryModel* first = cache.Acquire(KvString("rifle.kvm"));
    ASSERT_NE(first, nullptr) << mLog.Text();
    EXPECT_EQ(cache.Acquire(KvString("RIFLE.KVM")), first) << "found without regard to case";
    EXPECT_EQ(first->GetUserCount(), 2);
    cache.Release(first);
    EXPECT_EQ(cache.GetModelCount(), 1);
    cache.Release(first);
    EXPECT_EQ(cache.GetModelCount(), 0);
    cache.Release(nullptr);
    EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
}

TEST_F(OruInventoryModelCacheTest, AModelTheDataDoesNotHoldIsLoggedAndGivesNone) {
    OruInventoryModelCache cache;
    for (const char* name : {"absent.kvm", ""}) {
        mLog.Clear();
        EXPECT_EQ(cache.Acquire(KvString(name)), nullptr);
        EXPECT_TRUE(mLog.Contains(std::string("InventoryItem: Could not load model ") + name)) << mLog.Text();
    }
    EXPECT_EQ(cache.GetModelCount(), 0);
}

TEST_F(OruInventoryModelCacheTest, TheDisplayManagerServesModelsTheDefaultDoesNot) {
    EXPECT_EQ(OruDefaultDisplayMgr::Instance().LoadInventoryItemModel(KvString("rifle.kvm"), 1, 0), nullptr)
        << "nothing to show on";
    OruDisplayMgr display(0);
    IOruDisplayMgr& served = display;
    OruInventoryModel* model = served.LoadInventoryItemModel(KvString("rifle.kvm"), 1, 0);
    EXPECT_NE(model, nullptr);
    served.ReleaseInventoryItemModel(model);
}
