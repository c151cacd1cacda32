// The sample data set's mission loads with the real data manager: its files, its kits, its TOE.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/data_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/mods/mods_system.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/simulation/mission_test_fixture.h"
#include "world/rooms/map_room_geometry.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// Inherits the simulation, the message recorder and the log from the mission fixture and adds a
// real data manager over a copied data set. The constructor only remembers the current folder, so
// a test has to call Install() before it touches mDataMgr.
class SampleMissionLoadTest : public TsMissionLoadTest {
protected:
    SampleMissionLoadTest() : mOldFolder(PlatGetCurrentFolder()) {}
    // The data manager goes first, while the mods system and mDirectories still exist. The folder
    // is put back in the body because mDir is destroyed after it, and by then the process must no
    // longer stand in the temporary folder.
    ~SampleMissionLoadTest() override {
        mDataMgr.reset();
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOldFolder);
    }

    // An installation of the sample data, with the game running in it.
    void Install() {
        const std::filesystem::path sample =
            std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data";
        std::filesystem::copy(sample, std::filesystem::path(mDir.Path()) / "data",
                              std::filesystem::copy_options::recursive);
        // Only the header line is written, so the set names no mod and the sample data is loaded
        // by itself.
        mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        TsWriteEmptyMap(mDir.File("woodland_valley.map"));
        // ScanMods() is given no path, so the current folder is changed to the installation before
        // the mods system is created.
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->ScanMods();
        mDirectories.SetRoot(KvString(PlatGamePath(mDir.Path()).c_str()));
        mDataMgr = std::make_unique<OruDataMgr>();
        mDataMgr->SetDirectories(&mDirectories);
        // Zero means success. On failure the assertion leaves Install() here, before the global
        // pointer is set and the map handler is registered.
        ASSERT_EQ(mDataMgr->Initialize(), 0) << mLog.Text();
        gIOruDataMgr = mDataMgr.get();
        mMessages.RegisterProcessor(
            kMsgID_LoadMap,
            new KvGameMessageHandler<SampleMissionLoadTest>(this, &SampleMissionLoadTest::GiveField), 1, 1);
    }

    // The camera needs a room to stand in: the world's map load gives the empty map one field.
    void GiveField(KvGameMessage*) {
        // A second map message finds the room already there and adds nothing, so mField never
        // stands behind two rooms of one scene. The room only borrows mField, which stays a member
        // of the fixture.
        if (!gKvSimScene || gKvSimScene->mRooms.GetCount() > 0) {
            return;
        }
        auto* room = new KvSimRoom();
        mField.mName = "1field";
        room->mMapRoom = &mField;
        gKvSimScene->AddRoom(room);
    }

    TsTempDir mDir;
    std::string mOldFolder;
    OruDirectories mDirectories;
    std::unique_ptr<OruDataMgr> mDataMgr;
    KvMapRoomGeometry mField;
};

TEST_F(SampleMissionLoadTest, HillPatrolLoadsWithItsEnvironmentUnitsKitsAndTOE) {
    Install();
    // The player chose the mission (383) and, on the command line, the sample TOE.
    KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
    select->AddStr("hill_patrol.mis");
    select->AddBool(false);
    // Posting the selection makes the data manager load the mission file; the check below confirms
    // it before the simulation is asked to load the same mission.
    Post(select);
    ASSERT_EQ(mDataMgr->GetCurrentMission()->mLoaded, 1) << mLog.Text();
    mState.mFlags = kStateFlag_TOE;
    mState.mTOEName = KvFileName("alpha_company.toe");
    // Drops what the selection recorded, so the searches and counts below see only the messages of
    // the load itself.
    mMessages.Clear();

    LoadMission("hill_patrol.mis");

    EXPECT_TRUE(mSim->IsSimulationReady()) << mLog.Text();
    // Comparing the whole vector also proves that the distance was set exactly once: 1200 - 10 =
    // 1190.
    EXPECT_EQ(mWorld.mFarDistances, std::vector<float>{1190.0f}) << "the environment's far plane less 10";
    const TsRecordedMessage* map = mMessages.Find(kMsgID_LoadMap);
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->Param(0)->GetStr(), "woodland_valley.map");
    const TsRecordedMessage* skybox = mMessages.Find(kMsgID_Skybox);
    ASSERT_NE(skybox, nullptr);
    EXPECT_STREQ(skybox->Param(0)->GetStr(), "sky_overcast.sky");
    EXPECT_FLOAT_EQ(mMessages.Find(kMsgID_SpottingDistance)->Param(0)->GetFloat(), 350.0f);

    // Two companies of the mission; the TOE's platoon joins the allied one.
    ASSERT_EQ(mRules.GetCompanyCount(), 2);
    // One platoon comes from the mission and one from the TOE, which is why two are expected here.
    EXPECT_EQ(mRules.GetCompany(0)->GetPlatoonCount(), 2);
    EXPECT_EQ(mRules.GetCompany(1)->mFlag, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_PlaceSoldier), 7u) << "four of the mission, three of the TOE";
    EXPECT_EQ(mMessages.Find(kMsgID_MissionLoaded)->Param(0)->GetUShort(), 7);
    EXPECT_FALSE(mState.IsModeFlagSet(kStateFlag_TOE)) << "the command line's TOE is used once";

    // The rifleman's kit: two firearms, an empty slot, a hand-held item.
    const uint16_t rifle = mDataMgr->FindGunIndex(KvString("rifle_ar7.gun"));
    const uint16_t launcher = mDataMgr->FindGunIndex(KvString("launcher_gl1.gun"));
    const uint16_t charge = mDataMgr->FindHandHeldItemIndex(KvString("charge_breach.itm"));
    const auto slots = mMessages.WithId(kMsgID_SetInventorySlot);
    // Slot messages come in blocks of four, one block for a soldier. The size is asserted first
    // because the loop indexes the vector directly.
    ASSERT_GE(slots.size(), 4u);
    const struct {
        uint16_t mClass;
        uint16_t mItem;
        uint32_t mCount;
    } kit[] = {{65, rifle, 6}, {65, launcher, 4}, {64, 1, 1}, {80, charge, 2}};
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        const TsRecordedMessage& sent = *slots[static_cast<size_t>(slot)];
        EXPECT_EQ(sent.Param(1)->GetChar(), slot);
        EXPECT_EQ(sent.Param(2)->GetUShort(), kit[slot].mClass);
        EXPECT_EQ(sent.Param(3)->GetUShort(), kit[slot].mItem);
        EXPECT_EQ(sent.Param(4)->GetULong(), kit[slot].mCount);
    }
    // The breacher's kit: a rifle with four magazines, two empty slots and one breaching charge.
    ASSERT_GE(slots.size(), 12u);
    const struct {
        uint16_t mClass;
        uint16_t mItem;
        uint32_t mCount;
    } breacher[] = {{65, rifle, 4}, {64, 1, 1}, {64, 1, 1}, {80, charge, 1}};
    for (int slot = 0; slot < 4; ++slot) {
        // The trace shows the index in the message list, 8 to 11, while the slot number inside the
        // message starts again at 0.
        SCOPED_TRACE(8 + slot);
        const TsRecordedMessage& sent = *slots[static_cast<size_t>(8 + slot)];
        EXPECT_EQ(sent.Param(1)->GetChar(), slot);
        EXPECT_EQ(sent.Param(2)->GetUShort(), breacher[slot].mClass);
        EXPECT_EQ(sent.Param(3)->GetUShort(), breacher[slot].mItem);
        EXPECT_EQ(sent.Param(4)->GetULong(), breacher[slot].mCount);
    }
    // A missing file may only leave a line in the log, so the load could pass the checks above
    // without this one.
    EXPECT_FALSE(mLog.Contains("could not find file")) << mLog.Text();
}

} // namespace
