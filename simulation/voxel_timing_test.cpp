/*
 * Runs the voxel performance test on a small scene, a house and a yard joined by a doorway with a
 * door, and checks the report, the rebuilt partitions and the door's links. The fixture works in a
 * temporary folder because the report's file name is relative, and afterwards it restores the
 * working folder and the two global voxel sizes. Times differ between runs, so they are masked or
 * only checked to be plausible numbers.
 */
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "simulation/simulation_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"

namespace {

// A door standing in the house's doorway, as the map places one.
class VoxelTestDoor final : public OruSimController {
public:
    VoxelTestDoor() : OruSimController(KvString("d_front")) {
        // The fixture's own reference, given up by RemoveRef in TearDown.
        AddRef();
        mCollision3DKind = kCollisionCylinder;
        mCylinder3DRadius = 0.1f;
        mCylinder3DHeight = 2.0f;
        mWorldPosition = {5.9f, 3.0f, 0.0f};
        mTransformDirty = 0;
        mNodeDirty = 0;
    }
    ~VoxelTestDoor() override {
        DetachFromPortals();
        UnlinkFromVoxels();
        SetRoom(nullptr);
    }
    bool IsDynamic() const override { return true; }
    bool IsDoor() const override { return true; }
};

// The house and its yard, with the door, in a folder of the test's own where the report goes.
class VoxelTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
        mSavedIndoor = gKvIndoorVoxelSize;
        mSavedOutdoor = gKvOutdoorVoxelSize;
        mBuilt = std::make_unique<TsBuiltScene>(TsIndoorOutdoorDoorScene(), true);
        mDoor = new VoxelTestDoor();
        mDoor->SetRoom(&House());
        mDoor->RelinkToVoxels();
        mSim.AppendController(mDoor);
    }
    void TearDown() override {
        // The order matters: the door leaves the manager's list, then loses the fixture's
        // reference, and only then does the scene go, since the door's destructor still reaches
        // into portals, voxels and its room.
        mSim.RemoveController(mDoor);
        mDoor->RemoveRef();
        mBuilt.reset();
        gKvIndoorVoxelSize = mSavedIndoor;
        gKvOutdoorVoxelSize = mSavedOutdoor;
        // Leaves the folder before mFolder is destroyed, which happens after TearDown.
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    KvSimRoom& House() { return mBuilt->Room(0); }
    KvSimRoom& Yard() { return mBuilt->Room(1); }
    KvSimPortal& Doorway() { return *House().mPortals[0]; }
    bool Run(float indoor, float indoorStep, float outdoor, float outdoorStep, int32_t increments,
             int32_t lines = 20) {
        mSim.SetVoxelTest(indoor, indoorStep, outdoor, outdoorStep, increments, lines, true);
        return mSim.RunVoxelPerformanceTest();
    }
    // The report with every time replaced by "<ms>".
    std::string MaskedReport() const {
        std::ifstream in(mFolder.File("voxeltest.txt"));
        std::stringstream text;
        text << in.rdbuf();
        // The pattern takes everything up to the next blank, so a time in exponent form such as
        // 3.40282e+38 is masked too.
        return std::regex_replace(text.str(), std::regex("best time: [^ ]+ milliseconds"),
                                  "best time: <ms> milliseconds");
    }
    // A golden file that cannot be opened yields an empty string, which then fails the comparison.
    static std::string Golden(const char* name) {
        std::ifstream in(std::string(TESS_TESTDATA_DIR) + "/testdata/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TsTempDir mFolder;
    char mStartFolder[4096] = {};
    float mSavedIndoor = 0.0f;
    float mSavedOutdoor = 0.0f;
    std::unique_ptr<TsBuiltScene> mBuilt;
    VoxelTestDoor* mDoor = nullptr;
    OruSimulationMgr mSim;
    TsLogCapture mLog;
};

TEST_F(VoxelTimingTest, WithOneIncrementEachRoomKeepsTheStartingSizeOfItsKind) {
    // With one increment the steps never reach a partition: the timing pass and the last pass both
    // build with 2.5 and 6.
    ASSERT_TRUE(Run(2.5f, 0.5f, 6.0f, 2.0f, 1));

    EXPECT_EQ(MaskedReport(), Golden("voxeltest_one_increment.txt"));
    // The house spans 9 with its margins, the yard 17: cells of 2.5 and 6 make 4 and 3 a side.
    ASSERT_FALSE(House().IsOutdoor());
    // 9 / 2.5 = 3.6 rounds up to 4, and for the yard 17 / 6 = 2.83 rounds up to 3.
    EXPECT_EQ(House().mPartition->mCount[0], 4);
    ASSERT_TRUE(Yard().IsOutdoor());
    EXPECT_EQ(Yard().mPartition->mCount[0], 3);
    EXPECT_EQ(gKvIndoorVoxelSize, 2.5f);
    EXPECT_EQ(gKvOutdoorVoxelSize, 6.0f);
    // The time is the mean of three timings of the same rays, so it is a plain number.
    std::ifstream in(mFolder.File("voxeltest.txt"));
    std::string line;
    int32_t rooms = 0;
    while (std::getline(in, line)) {
        std::smatch time;
        if (std::regex_search(line, time, std::regex("best time: ([^ ]+) milliseconds"))) {
            ++rooms;
            const float ms = std::stof(time[1].str());
            EXPECT_TRUE(std::isfinite(ms) && ms >= 0.0f) << line;
        }
    }
    // Guards the loop above: if no line matched the pattern, its checks would be skipped without a
    // failure.
    EXPECT_EQ(rooms, 2);
}

TEST_F(VoxelTimingTest, ASeriesLeavesEachRoomWithItsBestSizeAndTheDoorInItsDoorwayOnce) {
    ASSERT_EQ(Doorway().mControllers.GetCount(), 0);
    mDoor->DetachFromPortals();
    // Three sizes for two rooms plus the last pass make 3 * 2 + 2 = 8 relinks, and the doorway
    // must still list the door just once.
    ASSERT_TRUE(Run(1.0f, 1.0f, 3.0f, 3.0f, 3));

    // Each room is built as its report line says.
    std::ifstream in(mFolder.File("voxeltest.txt"));
    std::string line;
    std::smatch size;
    // The stream is not rewound between rooms, so the house's line must come before the yard's, as
    // the scene orders them. At the end of the file the ASSERT stops the search.
    for (KvSimRoom* room : {&House(), &Yard()}) {
        do {
            ASSERT_TRUE(std::getline(in, line));
        } while (!std::regex_search(line, size, std::regex("best voxel size: ([^ ]+) meters")));
        const float best = std::stof(size[1].str());
        const float tried[2][3] = {{1.0f, 2.0f, 3.0f}, {3.0f, 6.0f, 9.0f}};
        const float* sizes = tried[room->IsOutdoor() ? 1 : 0];
        // Exact comparison works because the sizes are small whole numbers, which pass through the
        // report's text without rounding.
        EXPECT_TRUE(best == sizes[0] || best == sizes[1] || best == sizes[2]) << line;
        const KvBoundingBox bounds = room->mPartition->GetSetupBounds();
        // For the house, 9 wide, a best size of 2 must give ceil(4.5) = 5 cells.
        EXPECT_EQ(room->mPartition->mCount[0],
                  static_cast<int32_t>(std::ceil((bounds.mMax.x - bounds.mMin.x) / best)))
            << line;
    }
    EXPECT_EQ(Doorway().mControllers.GetCount(), 1) << "the door took its doorway again, once";
    EXPECT_EQ(mDoor->mPortals.GetCount(), 1);
    EXPECT_GT(Doorway().mRoomACells.GetCount() + Doorway().mRoomBCells.GetCount(), 0)
        << "the rebuilt rooms list the doorway's voxels again";
    EXPECT_NE(mDoor->mVoxelLinks.mFirst, nullptr) << "the door is back in the voxels";
}

TEST_F(VoxelTimingTest, WithoutIncrementsTheRoomsAreBuiltWithTheStartingSizes) {
    // No timing pass runs, so the sizes come from the initial fill of the records and the printed
    // time is the untouched FLT_MAX.
    ASSERT_TRUE(Run(2.5f, 0.5f, 6.0f, 2.0f, 0));
    EXPECT_EQ(House().mPartition->mCount[0], 4);
    EXPECT_EQ(Yard().mPartition->mCount[0], 3);
    EXPECT_NE(MaskedReport().find("Room: house, best voxel size: 2.5 meters"), std::string::npos)
        << MaskedReport();
}

TEST_F(VoxelTimingTest, SizesOrCountsFromABadCommandLineAreRefusedBeforeAnyRoomIsRebuilt) {
    struct Case {
        const char* what;
        float indoor;
        float indoorStep;
        float outdoor;
        int32_t increments;
        int32_t lines;
        const char* line;
    };
    const char* sizes =
        "OruSimulationMgr::RunVoxelPerformanceTest: voxel sizes must stay above 0, test not run";
    // Sizes are checked before counts, so the count cases need usable sizes: 5000 increments end
    // at 2 + 0.5 * 4999 = 2501.5 indoors and 4 + 2 * 4999 = 10002 outdoors, which pass and leave
    // the refusal to the count.
    const Case cases[] = {
        {"no indoor size", 0.0f, 0.5f, 4.0f, 3, 20, sizes},
        {"a negative outdoor size", 2.0f, 0.5f, -4.0f, 3, 20, sizes},
        {"a series that falls to zero", 1.0f, -0.5f, 4.0f, 3, 20, sizes},
        {"not a number", std::nanf(""), 0.5f, 4.0f, 3, 20, sizes},
        {"no line checks", 2.0f, 0.5f, 4.0f, 3, 0,
         "OruSimulationMgr::RunVoxelPerformanceTest: 3 increments or 0 line checks out of range, test not "
         "run"},
        {"too many increments", 2.0f, 0.5f, 4.0f, 5000, 20,
         "OruSimulationMgr::RunVoxelPerformanceTest: 5000 increments or 20 line checks out of range, test "
         "not run"},
    };
    const KvPartitionGroup* house = House().mPartition.get();
    const KvPartitionGroup* yard = Yard().mPartition.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases expect the same text, so a line left from an earlier case would hide a
        // missing one.
        mLog.Clear();
        EXPECT_FALSE(Run(c.indoor, c.indoorStep, c.outdoor, 2.0f, c.increments, c.lines));
        EXPECT_TRUE(mLog.Contains(c.line)) << mLog.Text();
        EXPECT_EQ(House().mPartition.get(), house);
        EXPECT_EQ(Yard().mPartition.get(), yard);
    }
    EXPECT_FALSE(std::ifstream(mFolder.File("voxeltest.txt")).good()) << "no report";
}

} // namespace
