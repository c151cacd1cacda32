/*
 * Exercises the paths on which no model comes out: failed loads in the cache, and a default
 * display that returns null without logging. The fixture moves the working folder to a temporary
 * one and creates the mod system before each test, then undoes both, since they are shared by the
 * whole process.
 */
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
    // The body runs before the members are destroyed, so the working folder leaves mDir while that
    // object still exists.
    ~OruInventoryModelCacheTest() override {
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }

    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
};

// Sharing and drawing need the game's renderer and characters: the running game's tests show them.
TEST_F(OruInventoryModelCacheTest, AModelThatDoesNotLoadIsLoggedAndGivesNone) {
    OruInventoryModelCache cache;
    // Absent, unnamed, and a file the data holds that is no model.
    for (const char* name : {"absent.kvm", "", "rifle.kvm"}) {
        mLog.Clear();
        EXPECT_EQ(cache.Acquire(KvString(name)), nullptr) << name;
        // The log line holds the lower-cased key, so the names in the list must be lower case for
        // this to match.
        EXPECT_TRUE(mLog.Contains(std::string("InventoryItem: Could not load model ") + name)) << mLog.Text();
    }
    EXPECT_EQ(cache.GetModelCount(), 0);
    cache.Release(nullptr);
}

TEST_F(OruInventoryModelCacheTest, TheDefaultDisplayServesNoModel) {
    EXPECT_EQ(OruDefaultDisplayMgr::Instance().LoadInventoryItemModel(KvString("rifle.kvm"), 1, 0), nullptr)
        << "nothing to show on";
    EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
}
