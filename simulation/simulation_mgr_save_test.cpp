/*
 * Checks the byte layout of the simulation manager's saved block and how that block loads. A
 * filled manager is written to bytes, which are compared with a block built by hand, read into a
 * fresh manager, or damaged first to see the read fail. The game objects' part at the front is
 * taken from the live object manager, so offsets are counted from its size and not from fixed
 * numbers. The managers of a test share one scene, whose room 0 the markers refer to.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/sim_mini_map.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

namespace {

// Initialised managers over the stair scene (room id 0) with their own game object manager.
class SimSaveBlockTest : public ::testing::Test {
protected:
    void SetUp() override { gKvSimDataMgr = &mSimDataOfSave; }
    // The managers are destroyed while the data manager global is still set, because they took it
    // over in Initialize.
    void TearDown() override {
        mManagers.clear();
        gKvSimDataMgr = nullptr;
    }
    // The returned reference stays valid when more managers are added, since growing the vector
    // moves only the pointers.
    OruSimulationMgr& Fresh() {
        mManagers.push_back(std::make_unique<OruSimulationMgr>());
        EXPECT_EQ(mManagers.back()->Initialize(), 0);
        return *mManagers.back();
    }
    // A manager with a counter, a marker in the stair room and one without a room, two
    // positions and a zoom.
    OruSimulationMgr& Filled() {
        OruSimulationMgr& sim = Fresh();
        sim.SetControllerCount(0x0102);
        sim.SetMessage21Enabled(0);
        // The leading 9 is the unsaved word; the pinned block below has no place for it.
        sim.GetPlacedMarkers().push_back({9, 0xA1B2C3D4u, KvVector3(1.0f, 2.0f, 3.0f), &mScene.Room(0)});
        sim.GetPlacedMarkers().push_back({9, 7u, KvVector3(-1.0f, 0.5f, 0.0f), nullptr});
        sim.GetMarkedPositions() = {KvVector3(4.0f, 5.0f, 6.0f), KvVector3(0.25f, 0.0f, -2.0f)};
        sim.GetMiniMap()->SetZoom(0.75f);
        return sim;
    }
    static std::vector<uint8_t> BlockOf(const OruSimulationMgr& sim) {
        KvBinaryWriter out;
        sim.Write(out);
        return out.Bytes();
    }
    // Goes through the global object manager, so the tests call it once a manager has been made.
    static std::vector<uint8_t> ObjectBlock() {
        KvBinaryWriter out;
        gKvGameObjectMgr->AsManager()->Write(out);
        return out.Bytes();
    }
    // The block as far as the game objects.
    static TsBytes StartBlock() {
        TsBytes bytes;
        for (uint8_t b : ObjectBlock()) {
            bytes.U8(b);
        }
        return bytes;
    }

    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvSimDataMgr mSimDataOfSave;
    // Read looks room ids up through the scene global, so this scene has to be up before a block
    // with markers is loaded.
    TsBuiltScene mScene{TsTwoLevelStairScene(), true};
    std::vector<std::unique_ptr<OruSimulationMgr>> mManagers;
};

// A round trip would not notice a change made alike to Write and Read; bytes spelled out by hand
// do.
TEST_F(SimSaveBlockTest, TheBlockIsPinnedByteForByte) {
    const OruSimulationMgr& sim = Filled();
    TsBytes expected = StartBlock();
    expected.U16(0x0102);
    expected.U8(0); // awareness: no lists
    expected.U8(0); // the message 21 switch
    expected.U32(2);
    expected.U32(0xA1B2C3D4u).F32(1.0f).F32(2.0f).F32(3.0f).U16(0);
    // 0xFFFF in the room's place is the id of a marker without a room.
    expected.U32(7).F32(-1.0f).F32(0.5f).F32(0.0f).U16(0xFFFF);
    expected.U32(2);
    expected.F32(4.0f).F32(5.0f).F32(6.0f);
    expected.F32(0.25f).F32(0.0f).F32(-2.0f);
    expected.U32(0).F32(0.75f); // mini map: plan cursor, zoom
    EXPECT_EQ(BlockOf(sim), expected.Bytes());
}

TEST_F(SimSaveBlockTest, TheBlockReadsBackIntoAFreshManager) {
    const std::vector<uint8_t> bytes = BlockOf(Filled());
    OruSimulationMgr& back = Fresh();
    KvBinaryReader in(bytes.data(), bytes.size(), "round.sav");
    back.Read(in);
    // AtEnd catches a read that succeeds but takes fewer bytes than were written.
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(back.GetControllerCount(), 0x0102);
    EXPECT_EQ(back.GetMessage21Enabled(), 0);
    ASSERT_EQ(back.GetPlacedMarkers().size(), 2u);
    EXPECT_EQ(back.GetPlacedMarkers()[0].mRoom, &mScene.Room(0));
    EXPECT_EQ(back.GetPlacedMarkers()[0].mValue, 0xA1B2C3D4u);
    EXPECT_EQ(back.GetPlacedMarkers()[1].mRoom, nullptr) << "a marker without a room stays without";
    EXPECT_FLOAT_EQ(back.GetMarkedPositions()[1].z, -2.0f);
    EXPECT_FLOAT_EQ(back.GetMiniMap()->GetZoom(), 0.75f);
    // Writing the loaded manager again compares every saved field at once, including those not
    // asked for above.
    EXPECT_EQ(BlockOf(back), bytes);
}

// A save made at counter 0 carries the awareness block like any other and reads back whole.
TEST_F(SimSaveBlockTest, EmptyListsWriteTwoZeroCountsAndACounterOfZeroReadsBack) {
    OruSimulationMgr& sim = Fresh();
    sim.SetControllerCount(0);
    TsBytes expected = StartBlock();
    // In order: counter, awareness without lists, the message 21 switch at its fresh value of 1,
    // no markers, no positions, the mini map's plan cursor and its zoom.
    expected.U16(0).U8(0).U8(1).U32(0).U32(0).U32(0).F32(SimMiniMap::kDefaultZoom);
    const std::vector<uint8_t> bytes = BlockOf(sim);
    ASSERT_EQ(bytes, expected.Bytes());

    OruSimulationMgr& back = Fresh();
    // The position and the zoom set here must be gone afterwards: a load replaces the lists and
    // does not add to them.
    back.GetMarkedPositions().push_back(KvVector3(1, 1, 1));
    back.GetMiniMap()->SetZoom(3.0f);
    KvBinaryReader in(bytes.data(), bytes.size(), "zero.sav");
    back.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_TRUE(back.GetPlacedMarkers().empty());
    EXPECT_TRUE(back.GetMarkedPositions().empty());
    EXPECT_FLOAT_EQ(back.GetMiniMap()->GetZoom(), SimMiniMap::kDefaultZoom);
}

TEST_F(SimSaveBlockTest, AMarkerWhoseRoomIsGoneReadsBackWithNone) {
    OruSimulationMgr& sim = Fresh();
    sim.GetPlacedMarkers().push_back({0, 5u, KvVector3(), &mScene.Room(0)});
    std::vector<uint8_t> bytes = BlockOf(sim);
    // The room id of the one marker: the scene's only room is 0, so 3 names none.
    const size_t roomAt = ObjectBlock().size() + 2 + 1 + 1 + 4 + 16;
    ASSERT_EQ(bytes[roomAt], 0);
    bytes[roomAt] = 3;
    OruSimulationMgr& back = Fresh();
    KvBinaryReader in(bytes.data(), bytes.size(), "gone.sav");
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    ASSERT_EQ(back.GetPlacedMarkers().size(), 1u);
    EXPECT_EQ(back.GetPlacedMarkers()[0].mRoom, nullptr);
    EXPECT_EQ(back.GetPlacedMarkers()[0].mValue, 5u);
}

// Every cut of the block, and counts beyond the bytes left, fail the reader and leave the
// manager's own members as they were.
TEST_F(SimSaveBlockTest, AShortBlockOrAnOverlongCountFailsAndChangesNothing) {
    const std::vector<uint8_t> bytes = BlockOf(Filled());
    const size_t objects = ObjectBlock().size();
    // The 4 bytes are the counter (2), the empty awareness block (1) and the switch (1).
    const size_t markerCountAt = objects + 4;
    // Skips the marker count and Filled's two 18-byte marker records.
    const size_t positionCountAt = markerCountAt + 4 + 2 * 18;
    std::vector<std::vector<uint8_t>> damaged;
    // The cuts fall inside the counter, just before the switch, inside the marker count, one byte
    // short of the first marker's 18, one byte short of the first position's 12, and one byte
    // before the end of the zoom.
    for (size_t cut : {objects + 1, objects + 3, markerCountAt + 2, markerCountAt + 4 + 17,
                       positionCountAt + 4 + 11, bytes.size() - 1}) {
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (size_t countAt : {markerCountAt, positionCountAt}) {
        std::vector<uint8_t> overlong = bytes;
        overlong[countAt] = 0xFF;
        overlong[countAt + 1] = 0xFF;
        overlong[countAt + 2] = 0xFF;
        overlong[countAt + 3] = 0x7F;
        damaged.push_back(overlong);
        overlong[countAt + 3] = 0;
        // Records past the end of the block.
        overlong[countAt] = countAt == markerCountAt ? 5 : 3;
        damaged.push_back(overlong);
    }
    for (const std::vector<uint8_t>& block : damaged) {
        SCOPED_TRACE(block.size());
        OruSimulationMgr& sim = Fresh();
        // The values set here differ from the block's, so anything assigned before the failure
        // would show.
        sim.GetMarkedPositions().push_back(KvVector3(8, 8, 8));
        sim.SetControllerCount(44);
        KvBinaryReader in(block.data(), block.size(), "short.sav");
        sim.Read(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(sim.GetControllerCount(), 44);
        // A fresh manager has 1 and the block carries 0, so the 1 proves that the switch was not
        // taken over.
        EXPECT_EQ(sim.GetMessage21Enabled(), 1);
        ASSERT_EQ(sim.GetMarkedPositions().size(), 1u) << "not the positions read before the end";
        EXPECT_FLOAT_EQ(sim.GetMarkedPositions()[0].x, 8.0f);
        EXPECT_TRUE(sim.GetPlacedMarkers().empty());
        EXPECT_FLOAT_EQ(sim.GetMiniMap()->GetZoom(), SimMiniMap::kDefaultZoom);
    }
}

// A block whose awareness lists are built (a later awareness manager's) is passed over whole.
TEST_F(SimSaveBlockTest, BuiltAwarenessListsArePassedOverAndACountPastTheEndFails) {
    OruSimulationMgr& sim = Fresh();
    TsBytes built = StartBlock();
    built.U16(3);
    built.U8(1).I32(-4).U32(2);
    // One lost record: links, position and times zero, status kind 1.
    built.U32(1).Zeros(40).U32(1).Zeros(8);
    built.U32(0);
    // The manager's own fields follow: switch, no markers, one position, plan cursor and zoom.
    // They come out right only if the awareness lists were consumed to the exact byte.
    built.U8(1).U32(0).U32(1).F32(7.0f).F32(8.0f).F32(9.0f).U32(0).F32(0.5f);
    KvBinaryReader in(built.Bytes().data(), built.Bytes().size(), "aware.sav");
    sim.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(sim.GetControllerCount(), 3);
    ASSERT_EQ(sim.GetMarkedPositions().size(), 1u);
    EXPECT_FLOAT_EQ(sim.GetMarkedPositions()[0].y, 8.0f);

    TsBytes overlong = StartBlock();
    // The list claims 2 records but only 52 bytes follow, the size of the one record above (40 + 4
    // + 8), so the second runs past the end.
    overlong.U16(3).U8(1).I32(-4).U32(1).U32(2).Zeros(52);
    KvBinaryReader cut(overlong.Bytes().data(), overlong.Bytes().size(), "aware.sav");
    Fresh().Read(cut);
    EXPECT_TRUE(cut.Failed());
}

} // namespace
