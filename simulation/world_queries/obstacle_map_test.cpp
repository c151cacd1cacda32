/*
 * Checks how an obstacle map sizes its raster and converts between pixels and world points, and
 * how the view built on it answers posted messages. The size tests work on a bare map. The others
 * share a fixture that registers a soldier class, puts a recording manager in place of the global
 * AI manager and registers the view's handlers. They post messages with one number, call Update
 * where the window has to move, and then read the view's fields or the recorded orders.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/messages/message_ids.h"
#include "platform/window/window.h"
#include "simulation/world_queries/obstacle_map.h"
#include "testsupport/simulation/control_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"

namespace {

// A soldier of company 2, platoon 1, fire team 0, standing where the test puts him.
class ObstacleSoldier final : public OruSimController, public ISimHuman {
public:
    ObstacleSoldier() : OruSimController(KvString("watched")) {}
    static constexpr uint16_t kClassId = 241;
    // The cast goes through KvGameObject on the way to KvObject*, as the class has more than one
    // base; MakeSoldier gets back to the full type with a dynamic_cast.
    static KvObject* Create() { return static_cast<KvGameObject*>(new ObstacleSoldier); }
    uint16_t GetClassId() const override { return kClassId; }
    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }
    // Company 2, platoon 1 and team 0 come out as the 210 in the expected order strings, so a
    // change here changes those too.
    int32_t GetCompanyIndex() const override { return 2; }
    int32_t GetPlatoonIndex() const override { return 1; }
    int32_t GetTeamIndex() const override { return 0; }
};

// Notes the orders the view gives; every fire team exists.
class ObstacleOrders final : public OruDefaultAIMgr {
public:
    bool AppendFireTeamMove(int32_t company, int32_t platoon, int32_t team, const KvVector3& point,
                            KvSimLevel* level) override {
        // The digits are joined without a separator, which stays readable while each index has one
        // digit.
        mOrders.push_back("move " + std::to_string(company) + std::to_string(platoon) + std::to_string(team));
        mPoint = point;
        mLevel = level;
        return true;
    }
    bool RemoveLastFireTeamBehavior(int32_t company, int32_t platoon, int32_t team) override {
        mOrders.push_back("cancel " + std::to_string(company) + std::to_string(platoon) +
                          std::to_string(team));
        return true;
    }
    std::vector<std::string> mOrders;
    KvVector3 mPoint;
    // Borrowed from the caller and kept for comparison with the room's level.
    KvSimLevel* mLevel = nullptr;
};

class ObstacleMapTest : public TsControlTest {
protected:
    void SetUp() override {
        // The base goes first because mFactory and mSim are inherited from it.
        TsControlTest::SetUp();
        mFactory.Register(ObstacleSoldier::kClassId, &ObstacleSoldier::Create);
        // Kept so that TearDown can put it back; otherwise the global would go on pointing at
        // mOrders after the fixture is gone.
        mPreviousAI = gIOruAIMgr;
        gIOruAIMgr = &mOrders;
        mView.RegisterHandlers();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, while the view that the handlers refer to still exists.
        mView.UnregisterHandlers();
        gIOruAIMgr = mPreviousAI;
        TsControlTest::TearDown();
    }
    // Creates the soldier through the object manager, so that a message can name him by id. Gives
    // null when no object of the class comes back, which the tests assert on.
    ObstacleSoldier* MakeSoldier(int32_t id, const KvVector3& at) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* soldier =
            dynamic_cast<ObstacleSoldier*>(objects->CreateObjectRecord(ObstacleSoldier::kClassId, id, 0));
        if (soldier) {
            soldier->mWorldPosition = at;
            // The position is written straight into the field, so the dirty flag is cleared with
            // it to let the value stand as current.
            soldier->mTransformDirty = 0;
        }
        return soldier;
    }
    void Send(uint16_t id, int32_t value) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(value);
        Post(message);
    }

    OruObstacleMap mView;
    ObstacleOrders mOrders;
    IOruAIMgr* mPreviousAI = nullptr;
};

TEST(ObstacleMapSizeTest, ALaterSizeKeepsTheWindowsExtent) {
    struct Case {
        int32_t width;
        int32_t height;
        float cell;
    };
    // The first size keeps the cell; each later one scales it by old width over new.
    const Case cases[] = {
        {150, 150, 0.1f}, {300, 300, 0.05f}, {600, 200, 0.025f}, {0, 10, 0.025f}, {-5, -5, 0.025f}};
    // One map runs through the cases, so their order matters: 0.1 * 150 / 300 = 0.05, then 0.05 *
    // 300 / 600 = 0.025. The height falling from 300 to 200 plays no part, and the two refused
    // sizes leave 0.025 as it was.
    ObstacleMap map;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        map.SetSize(c.width, c.height);
        EXPECT_FLOAT_EQ(map.mCellSize, c.cell);
        EXPECT_FLOAT_EQ(map.mInvCellSize, 1.0f / c.cell);
    }
    EXPECT_EQ(map.mWidth, 600) << "a size below one cell is refused";
    EXPECT_EQ(map.mHeight, 200);
}

TEST(ObstacleMapSizeTest, PixelsAndWorldPointsConvertBothWaysWithinTheRaster) {
    ObstacleMap map;
    map.SetSize(150, 100);
    map.mWindow[0] = 10.0f;
    map.mWindow[1] = -5.0f;
    // The rows run down along x, the columns along y.
    float column = 0.0f;
    float row = 0.0f;
    // With cells of 0.1 the column is (-1 + 5) / 0.1 = 40. The row counts back from the last one,
    // 99 - (12 - 10) / 0.1 = 79.
    map.WorldToPixel(12.0f, -1.0f, column, row);
    EXPECT_FLOAT_EQ(column, 40.0f);
    EXPECT_FLOAT_EQ(row, 79.0f);
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(map.PixelToWorld(column, row, x, y));
    EXPECT_FLOAT_EQ(x, 12.0f);
    EXPECT_FLOAT_EQ(y, -1.0f);
    // Width 150 and height 100 are themselves already outside, as the last pixels are 149 and 99.
    // NaN has to be refused as well, although it fails every comparison.
    const float outside[][2] = {{-1.0f, 5.0f}, {150.0f, 5.0f}, {5.0f, 100.0f}, {std::nanf(""), 5.0f}};
    for (const auto& pixel : outside) {
        EXPECT_FALSE(map.PixelToWorld(pixel[0], pixel[1], x, y)) << pixel[0] << " " << pixel[1];
    }
}

TEST_F(ObstacleMapTest, TheViewFollowsTheObjectMessage24NamesAndForgetsOneThatIsNotThere) {
    mView.SetSize(150, 150);
    ObstacleSoldier* soldier = MakeSoldier(30, {5.0f, 4.0f, 0.0f});
    ASSERT_NE(soldier, nullptr);
    Send(kMsgID_ObservedObject, 30);
    EXPECT_EQ(mView.GetFocus(), soldier);
    mView.Update();
    EXPECT_FLOAT_EQ(mView.mCentre[0], 5.0f);
    // 150 cells of 0.1 around the soldier, the far edges a cell short.
    EXPECT_FLOAT_EQ(mView.mWindow[0], -2.5f);
    // Index 3 is the far edge in y: 4 - 7.5 + 149 * 0.1 = 11.4.
    EXPECT_FLOAT_EQ(mView.mWindow[3], 11.4f);
    // The inner window starts one cell further in: -3.5 + 0.1 = -3.4.
    EXPECT_FLOAT_EQ(mView.mInnerWindow[1], -3.4f);
    EXPECT_FLOAT_EQ(mView.mCos, 1.0f) << "facing the world's forward axis";

    Send(kMsgID_ObservedObject, 77);
    EXPECT_EQ(mView.GetFocus(), nullptr) << "no object has the id";
    const float before = mView.mWindow[0];
    mView.Update();
    EXPECT_EQ(mView.mWindow[0], before) << "without a viewer the window stays";

    // The soldier is watched again first, so that the null afterwards comes from the delete
    // message.
    Send(kMsgID_ObservedObject, 30);
    Send(kMsgID_DeleteGameObjectNow, 30);
    EXPECT_EQ(mView.GetFocus(), nullptr) << "a deleted soldier is never watched";
}

TEST_F(ObstacleMapTest, TheButtonsOrderTheWatchedFireTeamOnlyInTheFullWindow) {
    TsBuiltScene built(TsBoxRoomScene(), true);
    ASSERT_NE(MakeSoldier(31, {5.0f, 5.0f, 0.0f}), nullptr);
    Send(kMsgID_ObservedObject, 31);
    mView.SetSize(150, 150);
    // Set by hand; this test calls no Update, which in the full window would work the point out
    // anew.
    mView.mCursorPoint[0] = 4.0f;
    mView.mCursorPoint[1] = 6.0f;

    Send(kMsgID_ButtonUp, 0);
    Send(kMsgID_RightButtonUp, 0);
    EXPECT_TRUE(mOrders.mOrders.empty()) << "the corner view gives no orders";

    mView.mFullView = 1;
    Send(kMsgID_ButtonUp, 0);
    Send(kMsgID_RightButtonUp, 0);
    EXPECT_EQ(mOrders.mOrders, (std::vector<std::string>{"move 210", "cancel 210"}));
    EXPECT_FLOAT_EQ(mOrders.mPoint.x, 4.0f);
    EXPECT_FLOAT_EQ(mOrders.mPoint.z, 0.0f) << "on the floor under the cursor point";
    EXPECT_EQ(mOrders.mLevel, built.Room(0).mLevels[0]);

    // Cleared so that the check below sees just the second attempt.
    mOrders.mOrders.clear();
    mView.mCursorPoint[0] = 40.0f;
    EXPECT_FALSE(mView.OrderMove()) << "no floor under the point";
    EXPECT_TRUE(mOrders.mOrders.empty());
    // An id without an object drops the focus, so the cancel fails although the full window is
    // still on.
    Send(kMsgID_ObservedObject, 99);
    EXPECT_FALSE(mView.CancelOrder()) << "nobody watched";
}

TEST_F(ObstacleMapTest, TheFullWindowTurnsNotAndReadsTheCursorPointAtItsCentre) {
    ASSERT_NE(MakeSoldier(32, {5.0f, 5.0f, 0.0f}), nullptr);
    Send(kMsgID_ObservedObject, 32);
    mView.SetSize(150, 150);
    mView.mFullView = 1;
    mView.mScreenCentre[0] = 75.0f;
    mView.mScreenCentre[1] = 75.0f;
    mView.Update();
    mView.Update();
    // Pixel 75, 75 in a window that starts at -2.5: x is -2.5 + (149 - 75) * 0.1 = 4.9, and y is
    // -2.5 + 75 * 0.1 = 5.0.
    EXPECT_NEAR(mView.mCursorPoint[0], 4.9f, 1e-4f);
    EXPECT_NEAR(mView.mCursorPoint[1], 5.0f, 1e-4f);

    mView.LeaveFullView();
    EXPECT_FALSE(mView.IsFullView());
    EXPECT_EQ(mView.mWidth, 150);
    EXPECT_EQ(mView.mViewX, 10.0f);
    EXPECT_EQ(mView.mViewY, 10.0f);
    // The cursor messages carry offsets, not positions: 10 + 4 = 14 and 10 - 3 = 7.
    Send(kMsgID_CursorX, 4);
    Send(kMsgID_CursorY, -3);
    EXPECT_EQ(mView.mViewX, 14.0f);
    EXPECT_EQ(mView.mViewY, 7.0f);
    // A message without its number has to be logged and dropped before anything is read from it.
    KvGameMessage* bare = KvGameMessage::Create(kMsgID_CursorX);
    Post(bare);
    EXPECT_TRUE(mLog.Contains("OruObstacleMap::ProcessMessage: message 160 lacks its parameters, dropped"));
}

} // namespace
