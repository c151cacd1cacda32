/*
 * Gives a test a working data manager over kit files written to a temporary folder. The
 * constructor writes the files, makes that folder current, sets up the mods and directories, and
 * then starts the object factory and the data manager, which it installs in process-wide pointers
 * together with a recording display. The destructor takes these down again, so two such fixtures
 * must not be alive at once.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/data_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"

// Counts the inventory models asked for and given back.
class KitRecordingDisplay : public OruDefaultDisplayMgr {
public:
    OruInventoryModel* LoadInventoryItemModel(const KvString& fileName, uint8_t flag,
                                              uint8_t option) override {
        (void)option;
        // A request for "ar.kvm" with flag 1 is kept as "ar.kvm/1"; a null name leaves just "/1".
        mRequests.push_back(std::string(fileName.Chars() ? fileName.Chars() : "") + "/" +
                            std::to_string(flag));
        ++mLive;
        // The address of a member serves as a handle that is not null. It points at no real model,
        // so callers may only compare it or give it back. Every request gets the same one, so
        // releases can be counted but not matched to a model.
        return reinterpret_cast<OruInventoryModel*>(&mHandle);
    }
    void ReleaseInventoryItemModel(OruInventoryModel* model) override {
        // A null release leaves the count alone, so mLive returns to 0 exactly when as many
        // handles came back as went out.
        if (model) {
            --mLive;
        }
    }

    std::vector<std::string> mRequests;
    int mLive = 0;

private:
    int mHandle = 0;
};

// A gun file: capacity, weapon motion type, number of selective options, model, projectile.
inline std::string KitGunText(int capacity, int motionType, int options, const std::string& model,
                              const std::string& projectile = "") {
    std::string text = "<GunFile>\n\t<ModelFileName>" + model + "</ModelFileName>\n\t<NameToken>TOKEN_" +
                       model + "</NameToken>\n\t<Weight>3</Weight>\n\t<MagazineCapacity>" +
                       std::to_string(capacity) +
                       "</MagazineCapacity>\n\t<MagazineWeight>0.5</MagazineWeight>\n\t<Selective>\n";
    for (int i = 0; i < options; ++i) {
        // Each option gets its own rate, so tests can tell them apart: three options give 600, 601
        // and 602.
        text += "\t\t<SelectiveOption RateOfFire = \"" + std::to_string(600 + i) + "\"/>\n";
    }
    text += "\t</Selective>\n\t<WeaponMotionType>" + std::to_string(motionType) + "</WeaponMotionType>\n";
    // Without a projectile the element is left out altogether, not written empty.
    if (!projectile.empty()) {
        text += "\t<ProjectileFileName>" + projectile + "</ProjectileFileName>\n";
    }
    return text + "</GunFile>\n";
}

// An installation whose data manager holds a rifle ("ar.gun": 30 rounds, three options), a
// tube-fed gun ("tube.gun": 6 rounds, motion type 6, model "tube.pob"), a launcher ("gl.gun",
// motion type 4, firing "he.prj"), a stun grenade ("flash.prj") and a charge ("charge.itm").
class KitTest : public ::testing::Test {
protected:
    // The current folder is saved here, before the body changes it, so the destructor can go back
    // to it.
    KitTest() : mOld(PlatGetCurrentFolder()) {
        mDir.Write("data/equip/ar.gun", KitGunText(30, 0, 3, "ar.kvm"));
        mDir.Write("data/equip/tube.gun", KitGunText(6, 6, 1, "tube.pob"));
        mDir.Write("data/equip/gl.gun", KitGunText(1, 4, 1, "gl.kvm", "he.prj"));
        mDir.Write("data/equip/he.prj",
                   "<ProjectileFile>\n\t<Weight>0.25</Weight>\n\t<DetonateOnImpact>1</DetonateOnImpact>\n"
                   "\t<BlastRadius>5</BlastRadius>\n\t<ModelFileName>he.kvm</ModelFileName>\n"
                   "</ProjectileFile>\n");
        mDir.Write("data/equip/flash.prj",
                   "<ProjectileFile>\n\t<NameToken>FLASH</NameToken>\n\t<Weight>0.5</Weight>\n"
                   "\t<IsStunOnly>TRUE</IsStunOnly>\n\t<ModelFileName>flash.kvm</ModelFileName>\n"
                   "</ProjectileFile>\n");
        mDir.Write("data/equip/charge.itm",
                   "<HandHeldItemFile>\n\t<NameToken>CHARGE</NameToken>\n\t<Weight>1.5</Weight>\n"
                   "\t<Type>1</Type>\n\t<ModelFileName>charge.kvm</ModelFileName>\n"
                   "</HandHeldItemFile>\n");
        mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
        mDirectories.SetRoot(KvString(PlatGamePath(mDir.Path()).c_str()));
        // The data manager's start-up registers the kit entries the inventories stream.
        gKvObjectFactory = &mObjectFactory;
        gKvObjectFactory->Initialize();
        mData = std::make_unique<OruDataMgr>();
        mData->SetDirectories(&mDirectories);
        // Google Test's fatal assertions can't be used in a constructor, so a failed start is
        // recorded and set-up carries on.
        EXPECT_EQ(mData->Initialize(), 0);
        gIOruDataMgr = mData.get();
        // Drops what start-up logged, so a test sees only the lines it causes itself.
        mLog.Clear();
        mOldDisplay = gIOruDisplayMgr;
        gIOruDisplayMgr = &mDisplay;
    }
    ~KitTest() override {
        gIOruDisplayMgr = mOldDisplay;
        // The global moves to the default manager before this one is destroyed, so it never points
        // at a dead object. The data manager then goes while the object factory is still
        // installed, the reverse of the order they were set up in.
        gIOruDataMgr = &OruDefaultDataMgr::Instance();
        mData.reset();
        gKvObjectFactory = nullptr;
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }

    uint16_t Gun(const char* name) const { return mData->FindGunIndex(KvString(name)); }

    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    // Members are destroyed in reverse order, so the directories and the object factory, declared
    // ahead of mData, outlive the manager that was given a pointer to them.
    KvDirectories mDirectories;
    KvObjectFactory mObjectFactory;
    std::unique_ptr<OruDataMgr> mData;
    KitRecordingDisplay mDisplay;
    IOruDisplayMgr* mOldDisplay = nullptr;
};
