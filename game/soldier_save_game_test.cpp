/*
 * Checks that a console save followed by a console load restores each soldier byte for byte. Every
 * soldier is given marked values, serialised into a map under its id, saved to a file, spoiled in
 * memory and loaded; the map built afterwards must equal the first one.
 */
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "objects/human/sim_human.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"

namespace {

class SoldierSaveGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(1)); }

    // The bytes come from the soldier's own Write, so the comparison covers what Write puts out
    // and nothing else.
    std::map<int32_t, std::vector<uint8_t>> SoldierRecords() const {
        std::map<int32_t, std::vector<uint8_t>> records;
        for (SimHuman* soldier : Soldiers()) {
            KvBinaryWriter out;
            soldier->Write(out);
            records[soldier->GetId()] = out.Bytes();
        }
        return records;
    }
};

TEST_F(SoldierSaveGameTest, TheConsolesSaveAndLoadGiveEverySoldierBackItsRecord) {
    LoadMission();
    ASSERT_FALSE(Soldiers().empty()) << mLog.Text();
    for (SimHuman* soldier : Soldiers()) {
        // The shots depend on the id, 7 giving 10, so records handed to the wrong soldiers would
        // differ.
        soldier->mShooterStats.mShots = static_cast<uint16_t>(soldier->GetId() + 3);
        soldier->mLastAttackerName = KvWString("Ko");
    }
    const auto before = SoldierRecords();
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame soldiers.sav"));
    ASSERT_FALSE(mRoot.Read("data/save/game/soldiers.sav").empty()) << mLog.Text();

    // Spoiled first, or a load that did nothing would still pass.
    for (SimHuman* soldier : Soldiers()) {
        soldier->mShooterStats.mShots = 0;
        soldier->mLastAttackerName = KvWString("");
    }
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame soldiers.sav"));
    EXPECT_FALSE(TsSampleRunLoggedFailure(mLog.Text())) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("SimHuman: ")) << mLog.Text();
    EXPECT_EQ(SoldierRecords(), before);
}

} // namespace
