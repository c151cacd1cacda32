/*
 * Checks a bird from perch to death: what alarms it, where its flight carries it, how fast and
 * from where it falls once killed, and how a fall is saved and loaded. The fixture swaps in a
 * display that moves a chosen node along a known straight line, so positions and speeds can be
 * worked out by hand. An alarm only posts a message, which DeliverFlights must pass on before the
 * bird flies; other tests call TakeFlight directly. Nodes and walkers are locals of their test, so
 * pointers and voxel links to them are cleared before they go.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_bird.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"
#include "world/rooms/sim_room.h"

namespace {

// A display whose flight animation carries the node along x at 4 units a second from where
// the flight began, clamped to the animation's start.
class BirdTestDisplay final : public OruDefaultDisplayMgr {
public:
    // Takes over the global display for its lifetime and hands back the one it found, so nested
    // displays must be destroyed in the reverse order of their making.
    BirdTestDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~BirdTestDisplay() { gIOruDisplayMgr = mPrevious; }
    BirdTestDisplay(const BirdTestDisplay&) = delete;
    BirdTestDisplay& operator=(const BirdTestDisplay&) = delete;

    // Makes a flight last at least 100 seconds, whatever the nodes carry; the idle reset test
    // relies on this when it moves the clock on by 101.
    void GetTreeAnimationLength(IKvNode*, float& length) override { length = std::max(length, 100.0f); }
    // Works the position out from the start instead of adding to it, so repeated calls for one
    // time leave the node in one place: 3 seconds puts it 12 units along x. With no flight node
    // set, nothing moves.
    void SetAnimationTime(IKvNode* node, float time) override {
        if (mFlightNode && (node == mFlightNode || (mAnimatedBy && node == mAnimatedBy))) {
            const float t = time > 0.0f ? time : 0.0f;
            mFlightNode->mPosition = mFlightStart + KvVector3(4.0f * t, 0.0f, 0.0f);
        }
    }

    DynTestNode* mFlightNode = nullptr;
    // The model whose animation moves the flight node, when that is not the node itself.
    IKvNode* mAnimatedBy = nullptr;
    KvVector3 mFlightStart;

private:
    IOruDisplayMgr* mPrevious;
};

// Something that walks or drives into the bird's voxels.
class BirdTestIntruder final : public OruSimController {
public:
    // One flag picks between the two kinds that alarm a bird: not human means vehicle.
    explicit BirdTestIntruder(bool human) : mIsHuman(human) {}
    bool IsHuman() const override { return mIsHuman; }
    bool IsVehicle() const override { return !mIsHuman; }
    // The node has to stand at its place before the links are made, because the voxels follow from
    // its position; the transform is marked dirty first so that RelinkToVoxels does not work from
    // an older one.
    void StandAt(KvSimRoom* room, const KvVector3& at) {
        mCollision2DKind = kCollisionCylinder;
        mCollision3DKind = kCollisionCylinder;
        mCylinder3DRadius = 0.3f;
        mCylinder3DHeight = 1.8f;
        mNode = std::make_unique<DynTestNode>("walker", "");
        mNode->mPosition = at;
        mSceneNode = mNode.get();
        SetRoom(room);
        MarkTransformDirty();
        RelinkToVoxels();
    }
    std::unique_ptr<DynTestNode> mNode;
    bool mIsHuman;
};

class SimBirdTest : public SimDynamicTest {
protected:
    // Runs one Update before handing the bird over, so first-update work is behind it when the
    // test begins. Tests that make several birds give each its own id.
    SimBird& MakeBird(DynTestNode& node, int32_t id = 31) {
        SimBird& made = Make<SimBird>(node, id);
        made.Update();
        return made;
    }
    // Counts the alarms recorded since the record was last cleared, not the birds in the air.
    size_t Flights() const { return mMessages.WithId(kMsgID_BirdTakeFlight).size(); }
    // Delivers the recorded 453s as every machine receives them.
    void DeliverFlights() {
        const auto flights = mMessages.WithId(kMsgID_BirdTakeFlight);
        for (const TsRecordedMessage* m : flights) {
            KvGameMessage* flight = KvGameMessage::Create(kMsgID_BirdTakeFlight);
            flight->AddLong(m->Param(0)->GetLong());
            mObjects.Deliver(flight);
            flight->RemoveRef();
        }
        // Cleared only after the loop, because `flights` points at the recorded messages.
        mMessages.Clear();
    }

    // As a member of the derived fixture it is built after the base fixture and destroyed before
    // it, so the base gets its own display back for its teardown.
    BirdTestDisplay mBirdDisplay;
};

// The other animation names grow from this one by a suffix before the dot: crow.anm gives
// crow_fly.anm, crow_falling.anm and crow_dying.anm.
constexpr const char* kBirdProperties = "collision3d=box\r\nspecialfx=crow.anm\r\n";

TEST_F(SimBirdTest, AHumanOrVehicleWithinSixUnitsAlarmsAPerchedBird) {
    // The limit itself counts as near: 6.0 alarms the bird and 6.01 does not.
    const struct {
        bool human;
        float distance;
        size_t flights;
    } cases[] = {{true, 6.0f, 1}, {true, 6.01f, 0}, {false, 5.0f, 1}, {false, 6.5f, 0}};
    int32_t id = 40;
    for (const auto& c : cases) {
        // Vehicle cases are shown with 100 added, so a trace of 105 is the vehicle at 5 units.
        SCOPED_TRACE(c.distance + (c.human ? 0.0f : 100.0f));
        mMessages.Clear();
        DynTestNode node("crow<bird>", kBirdProperties);
        node.mPosition = KvVector3(2.0f, 5.0f, 0.0f);
        SimBird& bird = MakeBird(node, id++);
        ASSERT_NE(bird.mRoom, nullptr) << mLog.Text();
        BirdTestIntruder walker(c.human);
        walker.StandAt(bird.mRoom, bird.GetWorldPosition() + KvVector3(c.distance, 0.0f, 0.0f));
        bird.Update();
        EXPECT_EQ(Flights(), c.flights);
        // The walker is destroyed at the end of this pass, so it must leave the room and its
        // voxels first; a link left behind would be met by the next bird's Update.
        walker.SetRoom(nullptr);
        walker.UnlinkFromVoxels();
    }
}

TEST_F(SimBirdTest, OnlyAPerchedBirdOnTheServerTakesFright) {
    DynTestNode node("crow<bird>", kBirdProperties);
    node.mPosition = KvVector3(2.0f, 5.0f, 0.0f);
    SimBird& bird = MakeBird(node);
    BirdTestIntruder walker(true);
    walker.StandAt(bird.mRoom, bird.GetWorldPosition() + KvVector3(1.0f, 0.0f, 0.0f));
    mGroups.mServer = false;
    bird.Update();
    // Both ways of raising an alarm, a walker nearby and a passing shot, have to stay silent on a
    // client.
    bird.OnShotNear(bird.GetWorldPosition(), {1.0f, 0.0f, 0.0f}, 20.0f);
    EXPECT_EQ(Flights(), 0u) << "a client waits for the server's word";
    mGroups.mServer = true;

    bird.Update();
    ASSERT_EQ(Flights(), 1u);
    // The flight starts on delivery, not on the alarm. Delivery also empties the record, so the
    // zero expected further down speaks of new alarms alone.
    DeliverFlights();
    ASSERT_TRUE(bird.IsFlying());
    EXPECT_EQ(mEffects.mAnimations.back(), "crow_fly.anm");
    bird.Update();
    bird.OnShotNear(bird.GetWorldPosition(), {1.0f, 0.0f, 0.0f}, 20.0f);
    EXPECT_EQ(Flights(), 0u) << "a flying bird raises no second alarm";
    walker.SetRoom(nullptr);
    walker.UnlinkFromVoxels();
}

TEST_F(SimBirdTest, AShotPassingWithinSixUnitsAlarmsTheBird) {
    // The third shot ends 1 unit from the bird, well inside six, and must still not alarm it: its
    // range of 9 is held against the bird's distance of 10, not against the gap left at its end.
    const struct {
        KvVector3 direction;
        float range;
        size_t flights;
    } cases[] = {
        {{1.0f, 0.0f, 0.0f}, 20.0f, 1},  // straight at it from 10 away
        {{-1.0f, 0.0f, 0.0f}, 20.0f, 0}, // the same shot aimed away
        {{1.0f, 0.0f, 0.0f}, 9.0f, 0},   // its range ends short of the bird
        {{0.0f, 1.0f, 0.0f}, 20.0f, 0},  // across, never nearer than 10
    };
    DynTestNode node("crow<bird>", kBirdProperties);
    SimBird& bird = MakeBird(node);
    // One bird serves for all the cases because the alarms are never delivered, so it stays
    // perched throughout.
    for (const auto& c : cases) {
        // Gives each case its own number: 2010, 1990, 910 and 2001 in the order of the table.
        SCOPED_TRACE(c.direction.x * 10.0f + c.direction.y + c.range * 100.0f);
        mMessages.Clear();
        bird.OnShotNear(bird.GetWorldPosition() - KvVector3(10.0f, 0.0f, 0.0f), c.direction, c.range);
        EXPECT_EQ(Flights(), c.flights);
    }
    mMessages.Clear();
    bird.OnShotNear(bird.GetWorldPosition() + KvVector3(0.0f, 5.0f, 0.0f), {0.0f, 1.0f, 0.0f}, 20.0f);
    EXPECT_EQ(Flights(), 1u) << "a shot fired from within six units alarms it whatever its aim";
}

TEST_F(SimBirdTest, ABirdShotInFlightFallsWithItsRecentSpeed) {
    // Both flights must give 4. Half a second covers 2 units, which divided by a full second would
    // wrongly give 2; three seconds cover 12 units, which must not be taken as one second's
    // travel.
    const struct {
        float flight;
        float speed;
    } cases[] = {{0.5f, 4.0f}, {3.0f, 4.0f}};
    int32_t id = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flight);
        DynTestNode node("crow<bird>", kBirdProperties);
        node.mPosition = KvVector3(2.0f, 5.0f, 5.0f);
        SimBird& bird = MakeBird(node, id++);
        const float start = mClock.GetGameTime();
        bird.TakeFlight();
        ASSERT_TRUE(bird.IsFlying());
        mBirdDisplay.mFlightNode = &node;
        mBirdDisplay.mFlightStart = node.mPosition;
        SetTime(start + c.flight);
        bird.Update();
        const KvVector3 reached = node.mPosition;
        EXPECT_NEAR(reached.x, 2.0f + 4.0f * c.flight, 1e-3f);

        bird.Destroy(0, {}, {}, {});
        // Cleared only after Destroy, so the display still answers for the node while the fall is
        // being set up, and before the node goes out of scope.
        mBirdDisplay.mFlightNode = nullptr;
        EXPECT_TRUE(bird.mFalling);
        EXPECT_FALSE(bird.IsFlying());
        EXPECT_NEAR(bird.mFallVelocity.x, c.speed, 1e-2f)
            << "its mean velocity since take-off, or over a second";
        EXPECT_NEAR(bird.mFallVelocity.z, 0.0f, 1e-4f);
        EXPECT_NEAR(node.mPosition.x, reached.x, 1e-4f) << "it falls from where the flight took it";
        EXPECT_EQ(mEffects.mAnimations.back(), "crow_falling.anm");
        bird.Destroy(0, {}, {}, {});
        EXPECT_TRUE(bird.mFalling) << "a second kill changes nothing";
    }
}

TEST_F(SimBirdTest, TheFlightMovesTheOneAnimatedNodeBelowTheBirdAndItFallsFromThere) {
    // crow -> body -> wings: the single-child line ends in the animated wings, 1 above the body.
    DynTestNode node("crow<bird>", kBirdProperties);
    node.mPosition = KvVector3(2.0f, 5.0f, 5.0f);
    DynTestNode body("body", "");
    body.mPosition = KvVector3();
    DynTestNode wings("wings", "");
    wings.mPosition = KvVector3(0.0f, 0.0f, 1.0f);
    wings.mAnimated = true;
    node.Adopt(body);
    body.Adopt(wings);
    SimBird& bird = MakeBird(node, 60);
    EXPECT_EQ(bird.mAnimatedNode, &wings);
    EXPECT_EQ(SimBird::FindAnimatedNode(&wings), nullptr) << "no child";
    DynTestNode second("tail", "");
    body.Adopt(second);
    EXPECT_EQ(SimBird::FindAnimatedNode(&node), nullptr) << "two children end the search";
    // Takes the tail off again, so the bird flies with the single-child line it was made with.
    body.mChildren.pop_back();

    const float start = mClock.GetGameTime();
    bird.TakeFlight();
    mBirdDisplay.mFlightNode = &wings;
    mBirdDisplay.mAnimatedBy = &node;
    mBirdDisplay.mFlightStart = wings.mPosition;
    SetTime(start + 3.0f);
    bird.Update();
    EXPECT_FLOAT_EQ(node.mPosition.x, 2.0f) << "the bird's own node stays on its perch";
    const KvVector3 flown = bird.GetFlightPosition();
    // The wings start at x 0 below a node at x 2 and fly 3 seconds at 4 units, giving 2 + 12 = 14;
    // their height is the node's 5 plus their own 1.
    EXPECT_NEAR(flown.x, 14.0f, 1e-3f);
    EXPECT_NEAR(flown.z, 6.0f, 1e-4f);

    bird.Destroy(0, {}, {}, {});
    mBirdDisplay.mFlightNode = nullptr;
    mBirdDisplay.mAnimatedBy = nullptr;
    ASSERT_TRUE(bird.mFalling);
    EXPECT_NEAR(bird.mLastFallPosition.x, 14.0f, 1e-3f) << "it falls from where the wings were";
    EXPECT_NEAR(bird.mFallVelocity.x, 4.0f, 1e-2f);
}

TEST_F(SimBirdTest, AFallingBirdLandsOnTheFloorAndDies) {
    DynTestNode node("crow<bird>", kBirdProperties);
    node.mPosition = KvVector3(5.0f, 5.0f, 2.0f);
    SimBird& bird = MakeBird(node);
    // The bird has to be flying when it is killed, since a perched one dies on the spot without a
    // fall.
    bird.TakeFlight();
    bird.Destroy(0, {}, {}, {});
    ASSERT_TRUE(bird.mFalling);
    // The frame limit allows 200 steps of 0.02, or 4 seconds, so a bird that never lands fails the
    // test instead of hanging it.
    for (int frame = 0; frame < 200 && bird.mFalling; ++frame) {
        SetTime(mClock.GetGameTime() + 0.02f);
        bird.Update();
    }
    EXPECT_FALSE(bird.mFalling) << mLog.Text();
    EXPECT_LT(node.mPosition.z, 0.5f);
    EXPECT_GT(node.mPosition.z, -0.5f);
    EXPECT_EQ(mEffects.mAnimations.back(), "crow_dying.anm");
    EXPECT_EQ(bird.mCollision3DKind, kCollisionNone);
}

TEST_F(SimBirdTest, APerchedBirdDiesWhereItSitsAndNamesWithoutADotPlayNothing) {
    DynTestNode node("crow<bird>", kBirdProperties);
    SimBird& bird = MakeBird(node);
    bird.Destroy(0, {}, {}, {});
    EXPECT_TRUE(bird.IsDestroyed());
    EXPECT_FALSE(bird.mFalling);
    EXPECT_EQ(mEffects.mAnimations.back(), "crow_dying.anm");
    EXPECT_EQ(bird.mCollision2DKind, kCollisionNone);
    EXPECT_EQ(bird.mCollision3DKind, kCollisionNone);
    EXPECT_EQ(mEffects.mHelperTags.back(), "[d]");

    DynTestNode plain("owl<bird>", "collision3d=box\r\nspecialfx=owl\r\n");
    SimBird& owl = MakeBird(plain, 32);
    // The list still holds the crow's animations, so silence is shown by an unchanged count, not
    // by an empty list. The owl flies all the same.
    const size_t played = mEffects.mAnimations.size();
    owl.TakeFlight();
    EXPECT_TRUE(owl.IsFlying());
    EXPECT_EQ(mEffects.mAnimations.size(), played);
}

TEST_F(SimBirdTest, OnlyABirdWithIdleResetComesBackToItsPerch) {
    for (const bool idleReset : {false, true}) {
        SCOPED_TRACE(idleReset);
        DynTestNode node(idleReset ? "crow<bird><idlereset>" : "crow<bird>", kBirdProperties);
        SimBird& bird = MakeBird(node, idleReset ? 61 : 60);
        bird.TakeFlight();
        // One second past the 100 the display gives a flight, so the animation has run out.
        SetTime(mClock.GetGameTime() + 101.0f);
        bird.Update();
        bird.Update();
        EXPECT_EQ(bird.IsFlying(), !idleReset);
        if (idleReset) {
            EXPECT_EQ(mEffects.mAnimations.back(), "crow.anm");
        }
    }
}

TEST_F(SimBirdTest, ASaveTakenDuringAFallGoesOnFromTheSavedPlace) {
    DynTestNode node("crow<bird>", kBirdProperties);
    node.mPosition = KvVector3(5.0f, 5.0f, 4.0f);
    SimBird& bird = MakeBird(node);
    bird.TakeFlight();
    bird.Destroy(0, {}, {}, {});
    // Replaces the velocity Destroy worked out with values that can be recognised after loading.
    bird.mFallVelocity = KvVector3(1.0f, 0.0f, -2.0f);
    KvBinaryWriter out;
    bird.Write(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    ASSERT_GE(bytes.size(), 38u);
    EXPECT_EQ(bytes[0], 0) << "not flying";
    EXPECT_EQ(bytes[1], 1) << "falling";

    DynTestNode other("crow<bird>", kBirdProperties);
    SimBird& loaded = MakeBird(other, 33);
    KvBinaryReader in(bytes.data(), bytes.size(), "bird.sav");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok()) << mLog.Text();
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(loaded.mFalling);
    EXPECT_FLOAT_EQ(loaded.mFallVelocity.z, -2.0f);
    EXPECT_FLOAT_EQ(other.mPosition.z, 4.0f);

    // Ten bytes still hold the falling flag at index 1, so the check that the bird is not falling
    // shows that nothing from a cut record is kept.
    KvBinaryReader cut(bytes.data(), 10, "bird.sav");
    DynTestNode third("crow<bird>", kBirdProperties);
    SimBird& damaged = MakeBird(third, 34);
    damaged.Read(cut);
    EXPECT_FALSE(cut.Ok());
    EXPECT_FALSE(damaged.mFalling);
    EXPECT_TRUE(mLog.Contains("SimBird: damaged record in [bird.sav]"));
}

} // namespace
