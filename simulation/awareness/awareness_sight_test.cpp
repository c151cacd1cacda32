/*
 * Puts bodies with settable traits into a flat field and checks what the awareness manager makes
 * them see, sense or lose. Some tests call CheckSight or TestProximity directly for one pair,
 * which leaves out the frame scheduling; others run Update and count frames, because a pair is
 * examined only every second one. The walls are one piece of geometry whose surfaces are switched
 * between absent, solid and see-through. Results are read from the observer's record of the
 * target. The last test saves the lists, loads them and saves them again to compare the bytes.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "simulation/awareness/awareness_list.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/simulation/noise_test_fixture.h"

namespace {

// Anything the sight checks look at: soldier, vehicle, charge or projectile, with its eyes 1.5
// above where it stands.
class TsSightBody final : public OruSimController {
public:
    // The node is a member of the body, so the scene node pointer stays good as long as the body
    // lives.
    TsSightBody() : OruSimController(KvString("sight body")) { mSceneNode = &mNode; }

    bool IsHuman() const override { return mHuman; }
    bool IsVehicle() const override { return mVehicle; }
    bool IsExplosive() const override { return mExplosive; }
    // A charge has to say yes to this and to IsExplosive, so one flag answers both.
    bool IsItemType1() const override { return mExplosive; }
    bool IsProjectile() const override { return mProjectile; }
    bool IsDead() const override { return mDead; }
    bool IsInSimulation() const override { return mInSimulation; }
    KvVector3 GetAimDirection() override { return mAim; }
    KvVector3 GetPosition() override { return mPosition; }
    KvVector3 GetSightPoint() override { return mPosition + KvVector3(0.0f, 0.0f, 1.5f); }

    // Moves the reported position and the scene node together and sets both the room of the body
    // and that of its eyes. Tests that write mPosition alone leave the node and the rooms where
    // they were.
    void Place(KvSimRoom& room, const KvVector3& p) {
        mPosition = p;
        mNode.mPosition = p;
        MarkTransformDirty();
        SetRoom(&room);
        mEyeRoom = &room;
    }

    TsPlacedNode mNode;
    KvVector3 mPosition;
    KvVector3 mAim{1.0f, 0.0f, 0.0f};
    bool mHuman = true;
    bool mVehicle = false;
    bool mExplosive = false;
    bool mProjectile = false;
    bool mDead = false;
    bool mInSimulation = true;
};

// A field 40 by 40 with three walls across it at x 10, 12 and 14 (y 0 to 12, facing the
// observers to the west). A wall is left out, solid, or see-through (counted as a layer).
TsMapScene TsSightFieldScene() {
    // The walls end at y 12, so a line along y 6 from x 2 to x 20 crosses all three. The line from
    // (2, 2) to (14, 18) reaches x 10 at y 12.7 and passes them by.
    return TsFlatRoomScene("field", 0, 0, 40, 40,
                           {TsWall({10, 0}, {10, 12}, {-1, 0}, 0, 4),
                            TsWall({12, 0}, {12, 12}, {-1, 0}, 0, 4),
                            TsWall({14, 0}, {14, 12}, {-1, 0}, 0, 4)});
}

enum class TsWallUse { kAbsent, kSolid, kSeeThrough };

// Replaces the base fixture's scene with the field and starts each test from the same state: no
// walls, sight range 100 and difficulty 1. Bodies are made through the object factory and noted in
// mSightBodies, so that TearDown can take them out again.
class AwarenessSightTest : public TsNoiseTest {
protected:
    static constexpr uint16_t kSightClass = 61;

    void SetUp() override {
        TsNoiseTest::SetUp();
        mFactory.Register(kSightClass, &AwarenessSightTest::CreateSightBody);
        // Destroys the base fixture's scene before the field is built; a plain assignment would
        // keep both alive for a while.
        mScene.reset();
        mScene = std::make_unique<TsBuiltScene>(TsSightFieldScene(), true);
        SetWalls({TsWallUse::kAbsent, TsWallUse::kAbsent, TsWallUse::kAbsent});
        SetSightRange(100.0f);
        mRules.SetDifficultyLevel(1);
    }
    void TearDown() override {
        // The bodies leave their room and the controller list before the base fixture takes the
        // simulation and the scene down.
        for (TsSightBody* body : mSightBodies) {
            body->SetRoom(nullptr);
            mSim->RemoveController(body);
        }
        mSightBodies.clear();
        TsNoiseTest::TearDown();
    }
    // The step through KvGameObject settles which base the KvObject pointer handed to the factory
    // points to.
    static KvObject* CreateSightBody() { return static_cast<KvGameObject*>(new TsSightBody()); }

    TsSightBody* Body(int32_t id, const KvVector3& p, int32_t company) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* body = dynamic_cast<TsSightBody*>(objects->CreateObjectRecord(kSightClass, id, 0));
        body->Place(mScene->Room(0), p);
        body->mCompanyIndex = company;
        // A view cosine of 0.5 lets a body see 60 degrees to either side of its facing, which is
        // along +x unless a test turns it.
        body->mViewCosine = 0.5f;
        body->SetActivationState(1);
        mSim->AddController(body);
        mSightBodies.push_back(body);
        return body;
    }
    // The range is set by message, the way the game state receives it, and holds until the next
    // call.
    void SetSightRange(float range) {
        KvGameMessage* spot = KvGameMessage::Create(kMsgID_SpottingDistance);
        spot->AddFloat(range);
        Post(spot);
    }
    // Each wall's faces by the x they stand at.
    void SetWalls(const std::vector<TsWallUse>& uses) {
        // A wall is known by the x of its first vertex: use 0 belongs to x 10, use 1 to x 12, use
        // 2 to x 14. Other faces match none of these and keep their surface, as does a face
        // without a first vertex, which counts as x -1. Uses left out of the list leave their wall
        // as it was.
        for (KvCollisionMesh& mesh : mScene->Scene().mRooms[0]->mMapRoom->mMeshes) {
            for (KvCollisionFace& face : mesh.mFaces) {
                const float x = face.mVertices[0] ? face.mVertices[0]->x : -1.0f;
                for (size_t i = 0; i < uses.size(); ++i) {
                    if (std::fabs(x - (10.0f + 2.0f * static_cast<float>(i))) < 0.01f) {
                        face.mSurface = uses[i] == TsWallUse::kSolid        ? 0u
                                        : uses[i] == TsWallUse::kSeeThrough ? 0xCu
                                                                            : 0x2u;
                    }
                }
            }
        }
    }
    AwarenessMgr& Awareness() { return *mSim->GetAwarenessMgr(); }
    // The observer's record of the target: its kind, 0 without one.
    uint32_t KindOf(TsSightBody* observer, TsSightBody* target) {
        // 0 can stand for "no record" because no valid record has that kind.
        const AwarenessRecord* r = Awareness().FindRecord(observer, target->GetId());
        return r ? r->GetKind() : 0u;
    }
    // Points are taken as the update takes them.
    void Check(TsSightBody* observer, TsSightBody* target, bool friends, bool enemies) {
        // A direct call skips Update, so the point the check aims at has to be brought up to date
        // here first.
        target->mReferencePoint = target->GetSightPoint();
        Awareness().CheckSight(observer, target, friends, enemies);
    }

    std::vector<TsSightBody*> mSightBodies;
};

TEST_F(AwarenessSightTest, EnemySightChecksOnHandMadeScenes) {
    // What sets a case apart from a plain sighting in the open.
    struct Tweak {
        float range = 100.0f;
        float viewCosine = 0.5f;
        bool vehicle = false;
        float targetFactor = 1.0f;
        bool engaged = false;
        int32_t difficulty = 1;
    };
    struct Case {
        const char* name;
        KvVector3 observer;
        KvVector3 target;
        std::vector<TsWallUse> walls;
        uint32_t kind = 0;
        uint32_t level = 0;
        Tweak tweak;
    };
    using W = TsWallUse;
    // Absent, solid and see-through (glass) walls.
    const W o = W::kAbsent;
    const W x = W::kSolid;
    const W g = W::kSeeThrough;
    // Kind 5 is seen, 3 sensed and 0 no record; the number after it is the level. The soldiers'
    // rows turn on distance against range. On the cone edge the target is 20 away: 100 * 0.6 = 60
    // reaches it, 30 * 0.6 = 18 does not. Behind two layers it is 18 away: 100 * 0.2 = 20 reaches
    // it, 80 * 0.2 = 16 does not. A target factor of 0.1 leaves 10 of 100, too short for 18,
    // unless the target is the engaged one.
    const Case cases[] = {
        {"in the open", {2, 6, 0}, {20, 6, 0}, {o, o, o}, 5, 2, {}},
        {"straight above, too far to sense", {20, 6, 0}, {20, 6, 5}, {o, o, o}, 0, 0, {}},
        {"straight above, close: sensed only", {20, 6, 0}, {20, 6, 1}, {o, o, o}, 3, 1, {}},
        // The direction (0.6, 0.8) has a dot of exactly 0.6 with the facing.
        {"on the cone edge", {2, 2, 0}, {14, 18, 0}, {o, o, o}, 5, 2, {.viewCosine = 0.6f}},
        {"on the cone edge, range scaled by the dot",
         {2, 2, 0},
         {14, 18, 0},
         {o, o, o},
         0,
         0,
         {.range = 30.0f, .viewCosine = 0.6f}},
        {"just outside the cone", {2, 2, 0}, {14, 18, 0}, {o, o, o}, 0, 0, {.viewCosine = 0.61f}},
        {"close behind the observer: seen", {20, 6, 0}, {18, 6, 0}, {o, o, o}, 5, 2, {}},
        {"behind the observer, beyond 3", {20, 6, 0}, {16, 6, 0}, {o, o, o}, 0, 0, {}},
        {"behind a wall", {2, 6, 0}, {20, 6, 0}, {x, o, o}, 0, 0, {}},
        {"one see-through layer", {2, 6, 0}, {30, 6, 0}, {g, o, o}, 5, 2, {}},
        {"two layers leave 0.2 of the range", {2, 6, 0}, {20, 6, 0}, {g, g, o}, 5, 2, {}},
        {"two layers, beyond 0.2 of the range", {2, 6, 0}, {20, 6, 0}, {g, g, o}, 0, 0, {.range = 80.0f}},
        {"three layers hide", {2, 6, 0}, {16, 6, 0}, {g, g, g}, 0, 0, {}},
        {"a vehicle behind a wall is sensed below 40",
         {2, 6, 0},
         {37, 6, 0},
         {x, o, o},
         3,
         1,
         {.vehicle = true}},
        {"a vehicle behind a wall at 40 is not", {2, 6, 0}, {43, 6, 0}, {x, o, o}, 0, 0, {.vehicle = true}},
        {"an inconspicuous target is out of range",
         {2, 6, 0},
         {20, 6, 0},
         {o, o, o},
         0,
         0,
         {.targetFactor = 0.1f}},
        {"the engaged target at the plain range",
         {2, 6, 0},
         {20, 6, 0},
         {o, o, o},
         5,
         1,
         {.targetFactor = 0.1f, .engaged = true}},
        {"the easy difficulty shortens the range",
         {2, 6, 0},
         {30, 6, 0},
         {o, o, o},
         0,
         0,
         {.range = 36.0f, .difficulty = 0}},
        {"the normal difficulty does not", {2, 6, 0}, {30, 6, 0}, {o, o, o}, 5, 2, {.range = 36.0f}},
    };
    // Each case gets a fresh pair of ids, since the bodies of earlier cases stay registered until
    // TearDown.
    int32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tweak& t = c.tweak;
        SetWalls(c.walls);
        SetSightRange(t.range);
        mRules.SetDifficultyLevel(t.difficulty);
        TsSightBody* a = Body(id++, c.observer, 0);
        TsSightBody* b = Body(id++, c.target, 1);
        a->mViewCosine = t.viewCosine;
        b->mVehicle = t.vehicle;
        b->mHuman = !t.vehicle;
        b->mSightFactor1 = t.targetFactor;
        // Identification asks the sight range times the target's factor to reach it.
        b->mSightRangeFactor = t.targetFactor;
        // Tells the observer that it is already fighting this target, which lifts the target's
        // factor from the range but yields only level 1.
        a->mEngagedTarget = t.engaged ? b : nullptr;
        // The new pair has no lists yet. Reset drops the old ones and EnsureIndexed builds them
        // anew with these two included.
        Awareness().Reset();
        Awareness().EnsureIndexed();
        Check(a, b, false, true);
        EXPECT_EQ(KindOf(a, b), c.kind);
        if (const AwarenessRecord* r = Awareness().FindRecord(a, b->GetId())) {
            EXPECT_EQ(r->GetLevel(), c.level);
            EXPECT_EQ(r->GetStimulusType(), t.vehicle ? 2u : 1u);
        }
        // The observer must not keep pointing at a finished target. Out of the simulation and out
        // of the room, the pair cannot disturb the next case.
        a->mEngagedTarget = nullptr;
        a->mInSimulation = b->mInSimulation = false;
        a->SetRoom(nullptr);
        b->SetRoom(nullptr);
    }
}

TEST_F(AwarenessSightTest, NothingIsSeenOutsideTheMissionsStateOrBeforeTheMapIsLoaded) {
    TsSightBody* a = Body(10, {2, 6, 0}, 0);
    TsSightBody* b = Body(11, {20, 6, 0}, 1);
    ASSERT_TRUE(mSim->ForwardToChild()) << "the fixture's mission is loaded";
    struct Case {
        const char* what;
        uint8_t level3;
        bool runs;
    };
    // The mission comes last: a sighting made there would stay in the list and spoil the rows that
    // expect none.
    const Case cases[] = {
        {"the lobby", 5, false},
        {"the debriefing", 7, false},
        {"the mission", 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mNoiseState.mLevel3 = c.level3;
        const uint32_t before = Awareness().GetFrameCounter();
        const uint64_t checks = Awareness().GetSightCheckCount();
        Awareness().Update();
        // Outside the mission neither counter may move, so the update has to stop before it starts
        // a frame, not merely find nothing.
        EXPECT_EQ(Awareness().GetFrameCounter() != before, c.runs);
        EXPECT_EQ(Awareness().GetSightCheckCount() != checks, c.runs);
        EXPECT_EQ(KindOf(a, b) == AwarenessRecord::kSeen, c.runs);
    }
}

// Each look tests one of the target's points and the visible bits remember the results, so a
// target is lost only when the last bit has gone.
TEST_F(AwarenessSightTest, ASeenTargetStaysSeenUntilRaysToAllSixPointsAreBlocked) {
    TsSightBody* a = Body(10, {2, 6, 0}, 0);
    TsSightBody* b = Body(11, {20, 6, 0}, 1);
    b->mAim = KvVector3(-1.0f, 0.0f, 0.0f);
    // The observer looks at the target every second frame, so 12 frames are six looks, one for
    // each point.
    for (int frame = 0; frame < 12; ++frame) {
        Awareness().Update();
    }
    const AwarenessRecord* seen = Awareness().FindRecord(a, b->GetId());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->status & AwarenessRecord::kVisibleMask, AwarenessRecord::kVisibleMask);
    SetWalls({TsWallUse::kSolid, TsWallUse::kAbsent, TsWallUse::kAbsent});
    // Ten frames behind the wall are five looks. Five points are blocked, but the sixth still
    // counts as visible, so the target stays seen throughout.
    for (int frame = 0; frame < 10; ++frame) {
        Awareness().Update();
        EXPECT_EQ(KindOf(a, b), AwarenessRecord::kSeen) << frame;
    }
    // Two more frames bring the sixth look, which clears the last point and turns the sighting
    // into a lost one.
    Awareness().Update();
    Awareness().Update();
    EXPECT_EQ(KindOf(a, b), AwarenessRecord::kLost);
}

// The work is split by order in the controller list: on one frame a body looks at those after it,
// on the next at those before it. Two frames cover every ordered pair once.
TEST_F(AwarenessSightTest, EveryOrderedPairIsExaminedWithinTwoFramesAndFriendsAreLeftToTheFriendPass) {
    TsSightBody* a = Body(10, {2, 6, 0}, 0);
    TsSightBody* b = Body(11, {20, 8, 0}, 1);
    TsSightBody* c = Body(12, {21, 5, 0}, 2);
    TsSightBody* friendOfA = Body(13, {22, 6, 0}, 0);
    // Facing the observer's way matters only beyond 3.0: the group east looks west.
    b->mAim = c->mAim = friendOfA->mAim = KvVector3(-1.0f, 0.0f, 0.0f);
    Awareness().Update();
    // Body a comes before b, so it has had its look while b has not.
    EXPECT_EQ(KindOf(a, b), AwarenessRecord::kSeen) << "earlier observers look on the even frame";
    EXPECT_EQ(KindOf(b, a), 0u) << "later observers wait for the odd frame";
    Awareness().Update();
    TsSightBody* all[] = {a, b, c, friendOfA};
    for (TsSightBody* x : all) {
        for (TsSightBody* y : all) {
            if (x == y) {
                continue;
            }
            // Only the first and last body share a company. Neither gets a record of the other
            // here, although they stand in plain view.
            const bool friends = x->mCompanyIndex == y->mCompanyIndex;
            EXPECT_EQ(KindOf(x, y), friends ? 0u : AwarenessRecord::kSeen)
                << x->GetId() << " of " << y->GetId();
        }
    }
    // Four bodies make 4 * 3 = 12 ordered pairs, and the two between a and its friend are not
    // counted, which leaves 10.
    EXPECT_EQ(Awareness().GetSightCheckCount(), 10u);
}

TEST_F(AwarenessSightTest, ChargesSenseWhatComesNearAndNeverLoseIt) {
    TsSightBody* charge = Body(10, {2, 6, 0}, 0);
    charge->mHuman = false;
    charge->mExplosive = true;
    // The charge takes part as an observer although it is not in the simulation, which a soldier
    // would have to be.
    charge->mInSimulation = false;
    TsSightBody* enemy = Body(11, {20, 6, 0}, 1);
    TsSightBody* far = Body(12, {2, 39, 0}, 1);
    // Placed inside the field first, so that it has a valid room, then moved to 43 from the charge
    // by position alone.
    far->mPosition = KvVector3(45.0f, 6.0f, 0.0f);
    Awareness().Update();
    Awareness().Update();
    EXPECT_EQ(KindOf(charge, enemy), AwarenessRecord::kSensed);
    EXPECT_EQ(Awareness().FindRecord(charge, enemy->GetId())->GetStimulusType(), 1u);
    EXPECT_EQ(KindOf(charge, far), 0u);
    // Now about 44 from the charge, farther than the body that was never sensed. A soldier would
    // lose it; the charge must keep its record.
    enemy->mPosition = KvVector3(39.0f, 30.0f, 0.0f);
    Awareness().Update();
    Awareness().Update();
    EXPECT_EQ(KindOf(charge, enemy), AwarenessRecord::kSensed) << "a device's records stay";
}

// TestProximity gets the distance as an argument, so the two bodies can stay where they are while
// the rows vary alert levels and kinds.
TEST_F(AwarenessSightTest, ProximityThresholds) {
    TsSightBody* a = Body(10, {2, 6, 0}, 0);
    TsSightBody* b = Body(11, {3, 6, 0}, 1);
    // The limits are exclusive: with observer alert 2 a distance of 2.99 is sensed and 3.0 is not.
    // Observer alert 0 halves the limit to 1.5, and alert 4 widens it past 3.59. A target at alert
    // 2 raises it to 3.0 * 1.5 = 4.5. An observer in a vehicle senses nobody even at 0.1, while a
    // vehicle as target is sensed at 39.
    struct Case {
        int32_t observerAlert;
        int32_t targetAlert;
        bool vehicleObserver;
        bool vehicleTarget;
        bool humanTarget;
        float distance;
        bool sensed;
    };
    // A still soldier is felt within 3.0, scaled by the observer's alert level.
    const Case cases[] = {
        {2, 1, false, false, true, 2.99f, true},
        {2, 1, false, false, true, 3.0f, false},
        {0, 1, false, false, true, 1.49f, true},
        {0, 1, false, false, true, 1.5f, false},
        {4, 1, false, false, true, 3.59f, true},
        {7, 1, false, false, true, 2.99f, true},
        {2, 1, true, false, true, 0.1f, false},
        {2, 1, false, true, false, 39.0f, true},
        {2, 1, false, false, false, 0.1f, false},
        // Alert 2 with stealth 0: times 1.5.
        {2, 2, false, false, true, 4.49f, true},
        {2, 2, false, false, true, 4.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.observerAlert << " " << c.targetAlert << " " << c.distance);
        a->mAlertLevel = c.observerAlert;
        b->mAlertLevel = c.targetAlert;
        a->mVehicle = c.vehicleObserver;
        b->mVehicle = c.vehicleTarget;
        b->mHuman = c.humanTarget;
        EXPECT_EQ(Awareness().TestProximity(a, b, c.distance), c.sensed);
    }
    // Back to the plain pair with the limit 3.0, so that at 0.1 only the shadow can make the
    // answer no.
    b->mVehicle = false;
    b->mHuman = true;
    a->mAlertLevel = 2;
    b->mAlertLevel = 1;
    mRules.HandleToggleShadow(nullptr);
    // With the shadow on, the activation state decides: 0 hides the target and 1 lets it be sensed
    // again at the same distance.
    b->SetActivationState(0);
    EXPECT_FALSE(Awareness().TestProximity(a, b, 0.1f)) << "the shadowed local player";
    b->SetActivationState(1);
    EXPECT_TRUE(Awareness().TestProximity(a, b, 0.1f));
}

TEST_F(AwarenessSightTest, AControllerWhosePositionIsNotFiniteSitsOutWithOneLogLine) {
    TsLogCapture log;
    TsSightBody* a = Body(10, {2, 6, 0}, 0);
    TsSightBody* broken = Body(11, {20, 6, 0}, 1);
    TsSightBody* b = Body(12, {22, 6, 0}, 1);
    // One bad coordinate is enough. The other bodies must go on being checked as if this one were
    // not there.
    broken->mPosition.x = std::numeric_limits<float>::quiet_NaN();
    // Four frames would give four log lines if the report were repeated each time; the text
    // compared below holds just one.
    for (int frame = 0; frame < 4; ++frame) {
        Awareness().Update();
    }
    EXPECT_EQ(KindOf(a, broken), 0u);
    EXPECT_EQ(KindOf(broken, a), 0u);
    EXPECT_EQ(KindOf(a, b), AwarenessRecord::kSeen);
    EXPECT_EQ(log.Text(),
              "AwarenessMgr::Update: controller 11 has a position that is not finite; left out\n");
    // With a finite position the body takes part again by itself. Two frames are needed so that
    // the pair comes up whichever half it falls in.
    broken->mPosition.x = 20.0f;
    Awareness().Update();
    Awareness().Update();
    EXPECT_EQ(KindOf(a, broken), AwarenessRecord::kSeen);
}

// Covers the three kinds of entry that need different care on loading: a sighting, a sensing that
// belongs in the perceived chain and a noise that belongs in the queue.
TEST_F(AwarenessSightTest, SavedListsComeBackInTheirOrderWithPerceivedSensingsAndNoisesInPlace) {
    TsSightBody* a = Body(10, {2, 6, 0}, 0);
    TsSightBody* seen = Body(11, {20, 6, 0}, 1);
    TsSightBody* felt = Body(12, {2.5f, 7, 0}, 1);
    AwarenessMgr& awareness = Awareness();
    awareness.EnsureIndexed();
    awareness.RecordSighting(a, seen, {20, 6, 1.5f}, true, false, 3, AwarenessRecord::kSeen);
    awareness.SenseNearby(a, felt);
    AwarenessList* list = awareness.GetList(a);
    // Put in by hand, with no time or position set, so the record does not depend on the clock.
    AwarenessRecord* noise = list->Add(awareness.GetRecordPool(), -1);
    noise->SetKind(AwarenessRecord::kSensed);
    noise->value = 100.0f;
    noise->sourceId = 12;
    list->AppendNoise(noise);

    KvBinaryWriter out;
    awareness.Write(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    // Flag, noise key, three lists (a, seen, felt), then a's three records newest first.
    ASSERT_EQ(bytes.size(), 1u + 4 + 4 + 4 + 3 * AwarenessMgr::kRecordSize + 4 + 4);
    // Set because the lists were built when the block was written.
    EXPECT_EQ(bytes[0], 1);
    // Flag 1, noise key 4, list count 4 and the first list's record count 4 make 13 bytes before
    // the first record.
    const size_t first = 13;
    // The key is at byte 44 of a record, and every byte of -1 is 0xFF.
    EXPECT_EQ(bytes[first + 44], 0xFF) << "the noise is newest: key -1";
    // The perceived sensing is stored as kind 4; its four link words are zero.
    const size_t second = first + AwarenessMgr::kRecordSize;
    // Sensings in the perceived chain are marked by a kind used only in the stream. Loading turns
    // it back into kSensed and links the record again; without the mark it could not be told from
    // a noise.
    EXPECT_EQ(bytes[second + 40] & 0x7u, 4u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(bytes[second + i], 0) << i;
    }

    awareness.Reset();
    KvBinaryReader in(bytes.data(), bytes.size(), "aware.sav");
    AwarenessMgr::SavedLists saved;
    AwarenessMgr::Read(in, saved);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    awareness.ApplySaved(saved);
    KvBinaryWriter again;
    awareness.Write(again);
    // Equal bytes mean that neither the order of the records nor any stored field was changed by
    // the trip.
    EXPECT_EQ(again.Bytes(), bytes) << "a second save is the first";
    const AwarenessList* loaded = awareness.GetList(a);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetNoiseHead(), nullptr);
    EXPECT_EQ(loaded->GetNoiseHead()->key, -1);
    EXPECT_EQ(KindOf(a, felt), AwarenessRecord::kSensed);
    std::vector<int32_t> perceived;
    for (const AwarenessRecord* r = loaded->GetPerceivedHead(); r; r = r->nextPerceived) {
        perceived.push_back(r->key);
    }
    // The seen and the felt body are perceived; the noise must not have slipped into this chain.
    EXPECT_EQ(perceived.size(), 2u);

    // A cut block fails the reader and leaves the lists as they are.
    KvBinaryReader cut(bytes.data(), bytes.size() - 5, "aware.sav");
    AwarenessMgr::SavedLists partial;
    AwarenessMgr::Read(cut, partial);
    EXPECT_TRUE(cut.Failed());
    // Read fills a SavedLists of its own, and only ApplySaved changes the manager. It is not
    // called for the cut block, so the earlier sighting is still there.
    EXPECT_EQ(KindOf(a, seen), AwarenessRecord::kSeen);
}

} // namespace
