/*
 * Checks the mini map from outside, by posting game messages or calling it directly and then
 * reading its counts, styles, points and saved bytes. The fixture swaps its own display and
 * simulation manager into the globals, so the map panel has known edges and the watched soldier is
 * picked by mObserved. Update comes first wherever a test adds lines or units, because it empties
 * the buffers and settles whom the map follows. Plans are written straight into the mission data,
 * and the cursor moves along them only at an update.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/message_ids.h"
#include "simulation/sim_mini_map.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/simulation/control_test_fixture.h"

namespace {

// A display whose map panel is the quarter of the screen's height in its top right corner.
class MiniMapDisplay final : public IOruDisplayMgr {
public:
    OruInventoryModel* LoadInventoryItemModel(const KvString&, uint8_t, uint8_t) override { return nullptr; }
    void ReleaseInventoryItemModel(OruInventoryModel*) override {}
    int32_t GetWidth() const override { return 640; }
    float GetCameraZoom() const override { return 0.0f; }
    // The edges come out in the order top, left, right, bottom. The panel's centre is therefore x
    // = (0.7 + 0.95) / 2 = 0.825 and y = (0.05 + 0.3) / 2 = 0.175, which the soldier marker test
    // relies on.
    bool GetMapRect(float& top, float& left, float& right, float& bottom) const override {
        top = 0.05f;
        left = 0.7f;
        right = 0.95f;
        bottom = 0.3f;
        return true;
    }
};

// The simulation manager's own map with the watched soldier (id 5, company 0) at the origin.
class SimMiniMapTest : public TsControlTest {
protected:
    // Both old global pointers are stored before the assertion. If that fails, the test body is
    // skipped but TearDown still runs and has the right values to put back.
    void SetUp() override {
        TsControlTest::SetUp();
        mPreviousDisplay = gIOruDisplayMgr;
        gIOruDisplayMgr = &mDisplay;
        mPreviousSim = gOruSimulationMgr;
        gOruSimulationMgr = mSim.get();
        mMap = mSim->GetMiniMap();
        ASSERT_NE(mMap, nullptr);
        mWatched = Soldier(5, 0);
        mControlState.mObserved = 5;
    }
    // The soldiers leave the manager while it is still the global one; only then do the old
    // pointers return.
    void TearDown() override {
        for (TsControlHuman* human : mHumans) {
            mSim->RemoveController(human);
        }
        gOruSimulationMgr = mPreviousSim;
        gIOruDisplayMgr = mPreviousDisplay;
        TsControlTest::TearDown();
    }
    // Makes a soldier and enters him in both the manager and mHumans, so that TearDown can take
    // him out again. The company decides friend or enemy against the watched soldier's 0.
    TsControlHuman* Soldier(int32_t id, int32_t company) {
        TsControlHuman* human = MakeHuman(id, 0, 1);
        human->mCompany = company;
        mSim->AddController(human);
        mHumans.push_back(human);
        return human;
    }
    void Press(uint16_t id, bool pressed) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddBool(pressed);
        Post(message);
    }
    // Builds either marker message. Both start with the key, but only the add message goes on with
    // a flag and the value, so the value passed for a removal is ignored. Sender 0 counts as the
    // server.
    void Marker(uint16_t id, uint32_t key, uint32_t value, int8_t sender) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddULong(key);
        if (id == kMsgID_AddMapMarker) {
            message->AddBool(true);
            message->AddULong(value);
        }
        PostFrom(message, sender);
    }
    // A default plan of plain route points.
    void SetPlan(const std::vector<KvVector3>& points) {
        // A fresh setup replaces the earlier one, so the mission holds just this plan. Only the
        // positions are filled in; the other waypoint fields keep their defaults.
        mData.mMission.mSetup = std::make_unique<SetupFile>();
        SetupFileDefaultPlanEntry plan;
        for (const KvVector3& p : points) {
            SetupFileDefaultPlanPoint point;
            point.mPos = p;
            plan.mPoints.push_back(point);
        }
        mData.mMission.mSetup->mDefaultPlans.Add(plan);
    }
    // The whole saved block as bytes, so a comparison covers the order and size of the fields as
    // well as their values.
    std::vector<uint8_t> Saved() const {
        KvBinaryWriter out;
        mMap->Write(out);
        return out.Bytes();
    }

    MiniMapDisplay mDisplay;
    IOruDisplayMgr* mPreviousDisplay = nullptr;
    OruSimulationMgr* mPreviousSim = nullptr;
    SimMiniMap* mMap = nullptr;
    TsControlHuman* mWatched = nullptr;
    std::vector<TsControlHuman*> mHumans;
};

TEST_F(SimMiniMapTest, TheZoomKeysStepAtReleaseUntilTheirLimits) {
    struct Case {
        uint16_t id;
        std::vector<float> zooms;
    };
    // Each list ends with a repeated value, since a step may pass the limit but no further step
    // follows. Zooming out, 0.675 * 1.5 = 1.0125 is already above 1, and the next release leaves
    // it there.
    const Case cases[] = {
        {kMsgID_MapZoomIn, {0.13333f, 0.08889f, 0.05926f, 0.05926f}},
        {kMsgID_MapZoomOut, {0.3f, 0.45f, 0.675f, 1.0125f, 1.0125f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        mMap->SetZoom(SimMiniMap::kDefaultZoom);
        Press(c.id, true);
        EXPECT_FLOAT_EQ(mMap->GetZoom(), SimMiniMap::kDefaultZoom) << "nothing while held";
        for (float zoom : c.zooms) {
            Press(c.id, false);
            EXPECT_NEAR(mMap->GetZoom(), zoom, 1e-5f);
        }
    }
}

TEST_F(SimMiniMapTest, ADedicatedServerRegistersNoHandlers) {
    // The flag is up only while the constructor runs. It must be down again before
    // RegisterHandlers below, which would otherwise do nothing.
    mControlState.mFlags = kStateFlag_AutoServe;
    SimMiniMap served;
    mControlState.mFlags = 0;
    // The fixture's map lets go of its handlers, so that the posted key concerns the new map
    // alone.
    mMap->UnregisterHandlers();
    Press(kMsgID_MapZoomOut, false);
    EXPECT_FLOAT_EQ(served.GetZoom(), SimMiniMap::kDefaultZoom);
    served.RegisterHandlers();
    Press(kMsgID_MapZoomOut, false);
    EXPECT_FLOAT_EQ(served.GetZoom(), 0.3f);
}

TEST_F(SimMiniMapTest, TheSegmentBufferKeepsShortSegmentsOutAndCountsWhatDoesNotFit) {
    mMap->Update();
    ASSERT_EQ(mMap->GetWatched(), mWatched);
    struct Case {
        float length;
        bool force;
        int32_t stored;
    };
    // Squared lengths 0.49 and 0.5 around the shortest kept; a forced one is kept anyway. A
    // segment wholly off the panel is never stored.
    const Case cases[] = {{0.7f, false, 0}, {0.71f, false, 2}, {0.7f, true, 2}, {-200.0f, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        mMap->Update();
        // A negative length marks the case off the panel: -200 gives a segment from x = 200 to x =
        // 400, far from the watched soldier at the origin. The stored counts are vertices, two to
        // a segment.
        const float from = c.length < 0.0f ? -c.length : 0.0f;
        mMap->AddLine(from, 0.0f, from + std::fabs(c.length), 0.0f, SimMiniMap::kStyleShot, c.force);
        EXPECT_EQ(mMap->GetLineVertexCount(), c.stored);
    }

    mMap->Update();
    // Each segment has a squared length of 2, long enough to be kept unforced, and 2500 of them
    // with two vertices each fill the 5000 exactly. The next one is the first to be dropped.
    for (int32_t i = 0; i < 2500; ++i) {
        mMap->AddLine(0.0f, 0.0f, 1.0f, 1.0f, SimMiniMap::kStyleShot, false);
    }
    EXPECT_EQ(mMap->GetLineVertexCount(), SimMiniMap::kMaxLineVertices);
    EXPECT_EQ(mMap->GetDroppedSegments(), 0);
    mMap->AddLine(0.0f, 0.0f, 1.0f, 1.0f, SimMiniMap::kStyleShot, false);
    EXPECT_EQ(mMap->GetLineVertexCount(), SimMiniMap::kMaxLineVertices);
    EXPECT_EQ(mMap->GetDroppedSegments(), 1);
    mMap->Update();
    EXPECT_EQ(mMap->GetDroppedSegments(), 0) << "counted afresh each frame";
    EXPECT_EQ(mMap->GetMaxDroppedSegments(), 1);
    EXPECT_EQ(mMap->GetLineVertexCount(), 0);
}

TEST_F(SimMiniMapTest, SoldierMarkersTakeTheirStyleAndTheSixtyFifthIsIgnored) {
    TsControlHuman* mate = Soldier(6, 0);
    TsControlHuman* enemy = Soldier(7, 1);
    TsControlHuman* fallen = Soldier(8, 1);
    fallen->mDead = true;
    mMap->Update();
    // Soldiers that stand in no room are not drawn by the frame itself.
    const int32_t drawn = mMap->GetUnitCount();
    for (TsControlHuman* c : {mWatched, mate, enemy, fallen}) {
        mMap->AddUnit(c);
    }
    // Skips whatever the frame drew itself, so index 0 is the first soldier added by hand.
    const int32_t* styles = mMap->GetUnitStyles() + drawn;
    EXPECT_EQ(styles[0], SimMiniMap::kUnitWatched);
    EXPECT_EQ(styles[1], SimMiniMap::kUnitFriend);
    EXPECT_EQ(styles[2], SimMiniMap::kUnitEnemy);
    EXPECT_EQ(styles[3], SimMiniMap::kUnitEnemy + SimMiniMap::kUnitDestroyed);
    const KvVector3 centre = mMap->GetUnitPoints()[drawn];
    EXPECT_NEAR(centre.x, 0.825f, 1e-5f) << "the watched soldier stands at the panel's centre";
    EXPECT_NEAR(centre.y, 0.175f, 1e-5f);

    // The rest is filled with friends, so an enemy in the last slot would show that the extra
    // soldier had overwritten it.
    while (mMap->GetUnitCount() < SimMiniMap::kMaxUnits) {
        mMap->AddUnit(mate);
    }
    mMap->AddUnit(enemy);
    EXPECT_EQ(mMap->GetUnitCount(), SimMiniMap::kMaxUnits);
    EXPECT_EQ(mMap->GetUnitStyles()[SimMiniMap::kMaxUnits - 1], SimMiniMap::kUnitFriend);
}

TEST_F(SimMiniMapTest, WithoutAWatchedSoldierTheFrameClearsTheCountsAndDrawsNothing) {
    mMap->Update();
    // A line and a unit go in first, so that the zero counts below prove a clearing and not merely
    // an empty start.
    mMap->AddLine(0.0f, 0.0f, 2.0f, 0.0f, SimMiniMap::kStyleShot, true);
    mMap->AddUnit(mWatched);
    ASSERT_GT(mMap->GetLineVertexCount(), 0);
    // No soldier here has the id 99, so the update finds nobody to watch.
    mControlState.mObserved = 99;
    mMap->Update();
    EXPECT_EQ(mMap->GetWatched(), nullptr);
    EXPECT_EQ(mMap->GetLineVertexCount(), 0);
    EXPECT_EQ(mMap->GetUnitCount(), 0);
}

TEST_F(SimMiniMapTest, TheScriptsMarkersComeOnlyFromTheServer) {
    Marker(kMsgID_AddMapMarker, 7, 0, 0);
    Marker(kMsgID_AddMapMarker, 9, 2, 0);
    // Key 7 is known by now, so this adds no second entry: two markers remain, with 7 still in
    // front.
    Marker(kMsgID_AddMapMarker, 7, 0, 0);
    ASSERT_EQ(mMap->GetMarkers().GetCount(), 2);
    EXPECT_EQ(mMap->GetMarkers().FrontNode()->mValue.mKey, 7);
    EXPECT_EQ(mMap->GetMarkers().FrontNode()->mValue.mValue, 0)
        << "a new key with 0 keeps 0, drawn as the area";
    Marker(kMsgID_AddMapMarker, 7, 4, 0);
    Marker(kMsgID_AddMapMarker, 7, 0, 0);
    EXPECT_EQ(mMap->GetMarkers().FrontNode()->mValue.mValue, 4) << "0 leaves a known marker's value";

    // System 3 is not the server, so neither message takes effect: key 11 is not added and key 7
    // is not removed.
    Marker(kMsgID_AddMapMarker, 11, 1, 3);
    Marker(kMsgID_RemoveMapMarker, 7, 0, 3);
    EXPECT_EQ(mMap->GetMarkers().GetCount(), 2);
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr::HandleAddMarker: message 513 from system ID 3 "
                              "refused, only the server sends it"))
        << mLog.Text();

    Marker(kMsgID_RemoveMapMarker, 7, 0, 0);
    ASSERT_EQ(mMap->GetMarkers().GetCount(), 1);
    EXPECT_EQ(mMap->GetMarkers().FrontNode()->mValue.mKey, 9);
    KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetManagers);
    reset->AddBool(false);
    Post(reset);
    // The mission's reset let the soldiers go too.
    mHumans.clear();
    EXPECT_EQ(mMap->GetMarkers().GetCount(), 0);
}

TEST_F(SimMiniMapTest, ThePlanCursorAndZoomAreSavedAndReadBack) {
    EXPECT_EQ(Saved(), std::vector<uint8_t>(TsBytes().U32(0).F32(0.2f))) << "no plan";
    // The view stands at the origin: the first waypoint is reached at once, the others are far.
    SetPlan({{1.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}});
    // The cursor starts out past the end, so this frame begins at the first waypoint. That one is
    // 1 unit away and counts as reached, the next is 30 away, and the cursor stops at index 1.
    mMap->Update();
    EXPECT_EQ(mMap->GetPlanCursor(), 1);
    mMap->SetZoom(0.45f);
    EXPECT_EQ(Saved(), std::vector<uint8_t>(TsBytes().U32(1).F32(0.45f)));

    struct Case {
        TsBytes bytes;
        int32_t cursor;
        bool atEnd;
        float zoom;
    };
    // The plan has three waypoints, so index 3 means its end, and the cursor given in that row is
    // not compared. A bad zoom spoils only itself: the index beside it is still taken over.
    const Case cases[] = {
        {TsBytes().U32(2).F32(0.3f), 2, false, 0.3f},
        {TsBytes().U32(3).F32(0.3f), 0, true, 0.3f},
        {TsBytes().U32(1).F32(std::numeric_limits<float>::quiet_NaN()), 1, false, SimMiniMap::kDefaultZoom},
        {TsBytes().U32(1).F32(-1.0f), 1, false, SimMiniMap::kDefaultZoom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        KvBinaryReader in(c.bytes.Data(), c.bytes.Size(), "save");
        mMap->Read(in);
        EXPECT_TRUE(in.Ok());
        EXPECT_EQ(mMap->IsPlanCursorAtEnd(), c.atEnd);
        if (!c.atEnd) {
            EXPECT_EQ(mMap->GetPlanCursor(), c.cursor);
        }
        EXPECT_FLOAT_EQ(mMap->GetZoom(), c.zoom);
    }
    // Offset 4 is where the zoom begins, right after the four bytes of the index. The name "save"
    // is the one given to the reader.
    EXPECT_TRUE(mLog.Contains("SimMiniMap::Read: save: the zoom at offset 4 is not a positive number; the "
                              "default is kept"))
        << mLog.Text();
    // A value other than the default, so that falling back to 0.2 would be noticed. The block
    // below ends two bytes into the zoom.
    mMap->SetZoom(0.3f);
    const TsBytes cut = TsBytes().U32(1).U16(0);
    KvBinaryReader in(cut.Data(), cut.Size(), "save");
    mMap->Read(in);
    EXPECT_FLOAT_EQ(mMap->GetZoom(), 0.3f) << "a block cut short changes nothing";
    EXPECT_EQ(mMap->GetPlanCursor(), 1);

    // At the end the cursor saves as the plan's count; the next frame starts again from the
    // first waypoint, which the view has reached.
    const TsBytes end = TsBytes().U32(7).F32(0.3f);
    // Index 7 lies beyond the three waypoints and is taken as the end, hence the 3 in the bytes
    // written back.
    KvBinaryReader atEnd(end.Data(), end.Size(), "save");
    mMap->Read(atEnd);
    EXPECT_EQ(Saved(), std::vector<uint8_t>(TsBytes().U32(3).F32(0.3f)));
    mMap->Update();
    EXPECT_EQ(mMap->GetPlanCursor(), 1);
}

} // namespace
