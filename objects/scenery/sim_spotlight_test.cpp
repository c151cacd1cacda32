/*
 * These tests drive a spotlight through its whole cycle of sweeping, tracking, lost and returning,
 * and check its beam geometry, configured limits and save form. Humans are placed in the fixture's
 * room by hand, and time moves only when a test sets the clock. A test then either runs a scan and
 * reads the track messages it posts, or delivers such a message itself and steps Update to follow
 * the mode. The lamp, wall and human nodes are locals or members of the test, so they must outlive
 * the objects that point at them.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_spotlight.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"
#include "world/rooms/sim_room.h"

namespace {

// A human of the tests: a cylinder standing where it is put, its bones at its position.
class SpotTestHuman final : public OruSimController {
public:
    bool IsHuman() const override { return true; }
    bool IsDead() const override { return mDead; }
    // Can be called again to move the same human. The node gets its position first, then the
    // transform is marked dirty, and the relink comes last so that it can work from the new place.
    void StandAt(KvSimRoom* room, const KvVector3& at) {
        mCollision2DKind = kCollisionCylinder;
        mCollision3DKind = kCollisionCylinder;
        mCylinder3DRadius = 0.3f;
        mCylinder3DHeight = 1.8f;
        if (!mNode) {
            // Made once and kept, so a second StandAt moves this node and mSceneNode goes on
            // pointing at a live one.
            mNode = std::make_unique<DynTestNode>("walker", "");
        }
        mNode->mPosition = at;
        mSceneNode = mNode.get();
        SetRoom(room);
        MarkTransformDirty();
        RelinkToVoxels();
    }
    // Unlinks while the room is still set, the reverse of StandAt's order.
    void Leave() {
        UnlinkFromVoxels();
        SetRoom(nullptr);
    }
    std::unique_ptr<DynTestNode> mNode;
    bool mDead = false;
};

class SimSpotlightTest : public SimDynamicTest {
protected:
    // A lamp at (1, 5, 1) looking along +x, with a beam 8 long and 2 wide.
    SimSpotlight& MakeLight(DynTestNode& node, int32_t id = 90) {
        node.mPosition = KvVector3(1.0f, 5.0f, 1.0f);
        SimSpotlight& made = Make<SimSpotlight>(node, id);
        made.Update();
        // Set after the Update, because creation and the first Update fill mRange from the
        // projection effect or the default of 20 and would overwrite the 8. The beam then ends at
        // x = 1 + 8 = 9.
        made.mRange = 8.0f;
        return made;
    }
    SpotTestHuman& AddHuman(int32_t id, const KvVector3& at) {
        // Held by pointer, so the references handed out and the raw pointer in mObjects stay valid
        // when the vector grows.
        mHumans.push_back(std::make_unique<SpotTestHuman>());
        SpotTestHuman& human = *mHumans.back();
        human.SetId(id);
        human.StandAt(mScene.Scene().mRooms[0], at);
        mObjects.Add(id, &human);
        return human;
    }
    // The humans the scans locked on to, in order.
    std::vector<int32_t> Tracks() const {
        std::vector<int32_t> ids;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_SpotlightTrack)) {
            // Parameter 0 is the lamp's id and parameter 1 the human's, in the order Track adds
            // them.
            ids.push_back(m->Param(1)->GetLong());
        }
        return ids;
    }
    void Scan(SimSpotlight& light) {
        // 0.3 s is longer than kScanInterval (0.25 s), so each call is due for a new look instead
        // of falling within the pause after the last one.
        SetTime(mClock.GetGameTime() + 0.3f);
        light.ScanForTarget();
    }
    // Delivers a lock-on without a scan. The defaults describe a local message; a test of the
    // sender check passes a sender and network = true.
    void Track(SimSpotlight& light, int32_t human, int8_t sender = 0, bool network = false) {
        KvGameMessage* track = KvGameMessage::Create(kMsgID_SpotlightTrack);
        track->AddLong(light.GetId());
        track->AddLong(human);
        track->SetSender(sender);
        track->SetFromNetwork(network);
        mObjects.Deliver(track);
        // Gives up the reference held since Create; the message must not be used after this.
        track->RemoveRef();
    }
    // Takes the humans out of the room before the members, and then the base fixture, are
    // destroyed. A human who has already left goes through Leave a second time here.
    ~SimSpotlightTest() override {
        for (auto& human : mHumans) {
            human->Leave();
        }
    }
    std::vector<std::unique_ptr<SpotTestHuman>> mHumans;
};

TEST_F(SimSpotlightTest, TheScanFindsAHumanWithinTheBeamUpToItsEdge) {
    const struct {
        KvVector3 at;
        bool found;
    } cases[] = {
        {{5.0f, 7.0f, 1.0f}, true},   // exactly 2.0 from the axis
        {{5.0f, 7.01f, 1.0f}, false}, // just outside it
        {{9.5f, 5.0f, 1.0f}, false},  // beyond the far end
        {{0.5f, 5.0f, 1.0f}, false},  // behind the lamp
    };
    int32_t id = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x * 100.0f + c.at.y);
        mMessages.Clear();
        DynTestNode node("lamp<spotlight>", "");
        SimSpotlight& light = MakeLight(node, id++);
        SpotTestHuman& human = AddHuman(id++, c.at);
        Scan(light);
        EXPECT_EQ(Tracks(), c.found ? std::vector<int32_t>{human.GetId()} : std::vector<int32_t>{});
        // The human stays owned by mHumans until the test ends, so he must leave the room or the
        // next case's lamp could find him too.
        human.Leave();
    }
}

TEST_F(SimSpotlightTest, AWallHidesAHumanAndTheNearerOfTwoIsTracked) {
    DynTestNode node("lamp<spotlight>", "");
    SimSpotlight& light = MakeLight(node);
    DynTestNode wallNode("wall<dyn>", "collision3d=box\r\n");
    // On the line of sight: from (1, 5) to the human at (5, 7) the line passes y = 5 + 2 * 3/4 =
    // 6.5 at x = 4. The human himself is 2.0 from the axis, which would count as in the beam
    // without the wall.
    wallNode.mPosition = KvVector3(4.0f, 6.5f, 0.5f);
    Make(wallNode, 95);
    SpotTestHuman& hidden = AddHuman(300, {5.0f, 7.0f, 1.0f});
    Scan(light);
    EXPECT_TRUE(Tracks().empty()) << "the wall stands between the lamp and him";
    hidden.Leave();

    AddHuman(301, {7.0f, 4.0f, 1.0f});
    // The nearer human, 3 along the beam against 6, is added second, so simply taking the first
    // one added would fail.
    AddHuman(302, {4.0f, 4.0f, 1.0f});
    Scan(light);
    EXPECT_EQ(Tracks(), std::vector<int32_t>{302});
}

TEST_F(SimSpotlightTest, ALostHumanIsFoundAgainWithinTenSecondsAndThenTheLampTurnsBack) {
    DynTestNode node("lamp<spotlight>", "");
    SimSpotlight& light = MakeLight(node);
    SpotTestHuman& human = AddHuman(310, {5.0f, 5.5f, 1.0f});
    Track(light, human.GetId());
    ASSERT_EQ(light.LightState()->GetMode(), SimSpotlightState::kTracking);
    // Copied before the lamp turns, as later steps change where the beam ends.
    const KvVector3 rest = light.mRestPoint;
    EXPECT_NEAR(rest.x, 9.0f, 1e-4f) << "where the beam ended when it locked on";

    const auto step = [&](float seconds) {
        SetTime(mClock.GetGameTime() + seconds);
        light.Update();
    };
    // Longer than kRecheckInterval (0.1 s), so this step does recheck the beam.
    step(0.2f);
    EXPECT_EQ(light.LightState()->GetMode(), SimSpotlightState::kTracking);
    // 8 from the axis at y = 5, far outside the beam radius of 2 and its recheck margin of 0.2.
    human.StandAt(human.mRoom, {5.0f, -3.0f, 1.0f});
    step(0.2f);
    EXPECT_EQ(light.LightState()->GetMode(), SimSpotlightState::kLost);

    human.StandAt(human.mRoom, {5.0f, 5.5f, 1.0f});
    step(5.0f);
    EXPECT_EQ(light.LightState()->GetMode(), SimSpotlightState::kTracking) << "back within 10 s";

    human.StandAt(human.mRoom, {5.0f, -3.0f, 1.0f});
    step(0.2f);
    ASSERT_EQ(light.LightState()->GetMode(), SimSpotlightState::kLost);
    // The second loss must start a new wait. Counted from the first loss this would be 5 + 0.2 + 9
    // = 14.2 s and the lamp would already be returning; counted from the second it is 9 s, and the
    // next step makes it 10.1.
    step(9.0f);
    EXPECT_EQ(light.LightState()->GetMode(), SimSpotlightState::kLost);
    step(1.1f);
    ASSERT_EQ(light.LightState()->GetMode(), SimSpotlightState::kReturning);
    // Turned away by hand so that the way back has a known length. One step of 0.1 s at about
    // 0.436 radians a second takes off 0.0436, leaving about 0.456.
    light.mYaw = 0.5f;
    step(0.1f);
    EXPECT_NEAR(light.mYaw, 0.5f - 0.1f * SimSpotlight::kTurnRate, 1e-4f) << "25 degrees a second";
    // The remaining yaw needs about eleven steps; the bound of 100 ends the loop if the lamp never
    // gets back.
    for (int frame = 0; frame < 100 && light.LightState()->GetMode() != 0; ++frame) {
        step(0.1f);
    }
    EXPECT_EQ(light.LightState()->GetMode(), 0) << "back at the rest point it sweeps again";
    EXPECT_EQ(light.mTrackedId, -1);
}

TEST_F(SimSpotlightTest, ATrackedHumanWhoVanishesDropsTheTrack) {
    DynTestNode node("lamp<spotlight>", "");
    SimSpotlight& light = MakeLight(node);
    {
        SpotTestHuman& human = AddHuman(320, {5.0f, 5.5f, 1.0f});
        Track(light, human.GetId());
        human.Leave();
        // Clears the id's entry before the human is destroyed, so the lamp's lookup by id finds
        // nothing rather than a freed object.
        mObjects.Add(320, nullptr);
        mHumans.clear();
    }
    SetTime(mClock.GetGameTime() + 0.2f);
    light.Update();
    // Still aimed where it locked on, the lamp is back at once and sweeps again.
    EXPECT_EQ(light.LightState()->GetMode(), 0) << mLog.Text();
    EXPECT_EQ(light.mTrackedId, -1);
    EXPECT_EQ(light.GetTrackedController(), nullptr);
}

TEST_F(SimSpotlightTest, OnlyTheServerLocksALightOn) {
    DynTestNode node("lamp<spotlight>", "");
    SimSpotlight& light = MakeLight(node);
    Track(light, 5, 5, true);
    EXPECT_EQ(light.LightState()->GetMode(), 0);
    // The mode alone would not show why the lamp ignored the message; the log line ties it to the
    // sender.
    EXPECT_TRUE(
        mLog.Contains("SimSpotlight: message 452 from system ID 5 refused, only the server sends it"));
}

TEST_F(SimSpotlightTest, TheLimitsComeFromTheBaseDirectionAndTheBeamFromTheEffect) {
    const float pi = 3.14159265f;
    const struct {
        const char* text;
        float yaw, low, high;
    } cases[] = {
        {"basedirection=(90)", pi / 2.0f, -pi / 3.0f, pi / 4.0f},
        {"basedirection=(60)(-30)(20)", pi / 3.0f, -pi / 6.0f, pi / 9.0f},
        {"basedirection=", pi / 4.0f, -pi / 3.0f, pi / 4.0f},
    };
    int32_t id = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DynTestNode node("lamp<spotlight>", c.text);
        SimSpotlight& light = MakeLight(node, id++);
        EXPECT_NEAR(light.mYawLimit, c.yaw, 1e-5f);
        EXPECT_NEAR(light.mLowestPitch, c.low, 1e-5f);
        EXPECT_NEAR(light.mHighestPitch, c.high, 1e-5f);
    }
    EXPECT_TRUE(
        mLog.Contains("SimSpotlight: Coundn't find effect projection on tracking node to get light info.\n"));
    DynTestNode node("lamp<spotlight>", "");
    SimSpotlight& light = MakeLight(node, 410);
    // Only the radius can show the default here, since MakeLight replaces the range with 8.
    EXPECT_FLOAT_EQ(light.mBeamRadius, 2.0f);
}

TEST_F(SimSpotlightTest, TheBeamComesFromTheProjectionEffectOnTheTrackingNode) {
    struct Case {
        const char* what;
        float radius;
        float range;
        float expectRadius;
        float expectRange;
        bool logged;
    };
    // Radius and range are taken as a pair: if either is not positive, both fall back to 2 and 20.
    // A width of 0 thus discards a good range of 35 as well.
    const Case cases[] = {
        {"a projection", 3.5f, 35.0f, 3.5f, 35.0f, false},
        {"a beam of no width", 0.0f, 35.0f, 2.0f, 20.0f, true},
        {"a beam of no length", 3.5f, -1.0f, 2.0f, 20.0f, true},
    };
    mEffects.mHasLight = true;
    int32_t id = 420;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        mEffects.mLightRadius = c.radius;
        mEffects.mLightRange = c.range;
        DynTestNode node("lamp<spotlight>", "");
        // Built without MakeLight, which would overwrite the range under test. The effect's values
        // are set beforehand because they are picked up during creation and the first Update.
        SimSpotlight& light = Make<SimSpotlight>(node, id++);
        light.Update();
        EXPECT_EQ(mEffects.mLightNode, light.mTrackingNode);
        EXPECT_FLOAT_EQ(light.mBeamRadius, c.expectRadius);
        EXPECT_FLOAT_EQ(light.mRange, c.expectRange);
        EXPECT_EQ(mLog.Contains("the defaults stay"), c.logged) << mLog.Text();
        EXPECT_FALSE(mLog.Contains("Coundn't find effect projection"));
    }
}

TEST_F(SimSpotlightTest, TheSaveFormFollowsTheSceneryRecord) {
    DynTestNode node("lamp<spotlight>", "");
    SimSpotlight& light = MakeLight(node);
    // Each value differs from what a new lamp from MakeLight holds (yaw 0, no tracked human, range
    // 8), so a field that was not loaded would show.
    light.mYaw = 0.25f;
    light.mTrackedId = 17;
    light.mRange = 7.5f;
    KvBinaryWriter out;
    light.Write(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    DynTestNode other("lamp<spotlight>", "");
    SimSpotlight& loaded = MakeLight(other, 91);
    KvBinaryReader in(bytes.data(), bytes.size(), "lamp.sav");
    loaded.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd()) << mLog.Text();
    EXPECT_FLOAT_EQ(loaded.mYaw, 0.25f);
    EXPECT_EQ(loaded.mTrackedId, 17);
    EXPECT_FLOAT_EQ(loaded.mRange, 7.5f);

    // Two bytes short, so the record breaks off near its end. The tracked id must still be -1
    // afterwards: a failed read does not leave 17 behind.
    KvBinaryReader cut(bytes.data(), bytes.size() - 2, "lamp.sav");
    DynTestNode third("lamp<spotlight>", "");
    SimSpotlight& damaged = MakeLight(third, 92);
    damaged.Read(cut);
    EXPECT_FALSE(cut.Ok());
    EXPECT_EQ(damaged.mTrackedId, -1);
}

} // namespace
