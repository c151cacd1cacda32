/*
 * Drives the shot, impact and detonation handlers of OruSimulationMgr by posting messages in a
 * small house and yard. ShotsBody records the hits and blasts it is handed, ShotsData supplies the
 * gun and explosion data, and ShotsGroups decides which slot is the server and who plays.
 * ShotsTest puts these in place of the globals, activates the objects and restores what it saved.
 * The tests then look at the recorded messages, at the notes of the bodies or at the noises in the
 * awareness lists.
 */
#include <cfloat>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "data/files/explosion_data.h"
#include "data/files/gun_file.h"
#include "foundation/maths/random.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/awareness/awareness_mgr.h"
#include "testsupport/simulation/mission_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/placed_node.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

namespace {

// A soldier, door or charge: an upright cylinder that notes the shots and blasts it is handed.
class ShotsBody final : public OruSimController {
public:
    // The shape, a cylinder 0.8 wide and 1.8 high, is what the rays strike. Make may change the
    // size before the body is placed.
    ShotsBody() : OruSimController(KvString("body")) {
        mSceneNode = &mNode;
        mCollision3DKind = kCollisionCylinder;
        mCylinder3DRadius = 0.4f;
        mCylinder3DHeight = 1.8f;
    }
    bool IsHuman() const override { return mHuman; }
    // Slot 0 holds gun 7, the one id that ShotsData answers. Other slots give -1, and CanFireItem
    // refuses them as well.
    int32_t GetKitItemDataId(int32_t index) const override { return index == 0 ? 7 : -1; }
    bool CanFireItem(int32_t index) const override { return index == 0; }
    // Muzzle and part position both lie 1 above the feet, so a level shot between two bodies on
    // the same floor runs at height 1 and strikes the cylinder about its middle.
    KvVector3 GetMuzzlePosition(int32_t) override { return GetWorldPosition() + KvVector3(0, 0, 1); }
    KvVector3 GetPartPosition(uint32_t) override { return GetWorldPosition() + KvVector3(0, 0, 1); }
    uint32_t GetPartCount() const override { return mHuman ? static_cast<uint32_t>(mPartOffsets.size()) : 0; }
    KvVector3 GetPartPositionByIndex(uint32_t index) override {
        return GetWorldPosition() + mPartOffsets[index];
    }
    // One entry is added per call, so the length of the list tells how many parts were damaged and
    // its values which call was flagged as the first.
    void ApplyBlastDamage(OruSimController*, const ExplosionData&, uint32_t, bool, bool, bool, bool,
                          const KvPlane*, float, const KvVector3&, const KvVector3&,
                          bool firstPart) override {
        mWallDamage.push_back(firstPart);
    }
    int32_t GetCompanyIndex() const override { return mCompany; }
    // Writes the energy back by reference, as the handlers expect. With mLeftEnergy at 0 the
    // bullet stops here, and at 1 it goes on with no loss and no deflection.
    void ApplyShotHit(OruSimController*, int32_t, uint32_t, float distance, const KvVector3&,
                      const KvVector3&, const KvVector3&, const KvVector3&, float& energy) override {
        mShotDistances.push_back(distance);
        energy = mLeftEnergy;
    }
    bool AcceptsBlast() const override { return true; }
    // Counts its calls instead of setting a flag, so a blast that arrives twice by different rooms
    // would show.
    void ApplyBlast(OruSimController*, bool, KvSimRoom* from, const KvVector3&, const ExplosionData&,
                    uint32_t stamp) override {
        ++mBlasts;
        mBlastFrom = from;
        mExplosionStamp = stamp;
    }
    // Sorts the body into a zone by a point 0.5 above its feet. The near plane decides the side,
    // then all four planes of that side must have the point in front of them, or the answer is
    // neither.
    void ApplyDirectionalBlast(OruSimController*, bool, KvSimRoom*, const KvVector3&, const KvVector3&,
                               const KvPlane& nearPlane, const KvPlane front[4], const KvPlane back[4],
                               const ExplosionData&, uint32_t stamp) override {
        const KvVector3 p = GetWorldPosition() + KvVector3(0, 0, 0.5f);
        bool inFront = nearPlane.SignedDistance(p) >= 0.0f;
        bool inBack = !inFront;
        for (int32_t i = 0; i < 4; ++i) {
            inFront = inFront && front[i].SignedDistance(p) >= 0.0f;
            inBack = inBack && back[i].SignedDistance(p) >= 0.0f;
        }
        mZone = inFront ? "front" : (inBack ? "back" : "neither");
        mExplosionStamp = stamp;
    }
    const ExplosionData* GetExplosionData() const override { return &mExplosion; }

    // The position is set and the transform marked dirty before the room links the body, so that
    // it is linked where it now stands.
    void Place(KvSimRoom& room, const KvVector3& p) {
        mNode.mPosition = p;
        MarkTransformDirty();
        SetRoom(&room);
        room.LinkController(this);
    }

    TsPlacedNode mNode;
    bool mHuman = true;
    int32_t mCompany = 0;
    // By default a body stops the bullet; tests of continued shots raise this.
    float mLeftEnergy = 0.0f;
    std::vector<float> mShotDistances;
    int32_t mBlasts = 0;
    KvSimRoom* mBlastFrom = nullptr;
    std::string mZone;
    ExplosionData mExplosion;
    // Offsets from the feet. Both parts start at the same height, and the wall test moves one of
    // them down.
    std::vector<KvVector3> mPartOffsets{{0, 0, 1}, {0, 0, 1}};
    // The first-part flag of every through-wall damage call.
    std::vector<bool> mWallDamage;
};

KvObject* ShotsCreate() {
    // The cast chooses the KvObject of the KvGameObject base, and the factory then holds the body
    // by that pointer.
    return static_cast<KvGameObject*>(new ShotsBody());
}

class ShotsData final : public OruDefaultDataMgr {
public:
    // Far longer than these rooms, so no hit is dropped for its range.
    ShotsData() { mGun.mMaxRange = 1000.0f; }
    // The interface hands out a mutable pointer from a const method, hence the cast. Tests change
    // mGun directly, and the next shot sees it.
    GunFile* GetGun(uint16_t id) const override { return id == 7 ? const_cast<GunFile*>(&mGun) : nullptr; }
    // Valid indexes are 0 to 2, which is what the explosion text test counts on.
    int32_t GetGeneralExplosionCount() const override { return 3; }
    const ExplosionData* GetGeneralExplosion(int32_t i) const override {
        return i >= 0 && i < 3 ? &mGeneral : nullptr;
    }
    const ExplosionData* GetImpactExplosion() const override { return &mWallZone; }
    GunFile mGun;
    ExplosionData mGeneral;
    ExplosionData mWallZone;
};

// The house and yard, with the far face of the house's east wall, 0.3 thick, in the yard.
TsMapScene ShotsThickWallScene() {
    TsMapScene scene = TsIndoorOutdoorDoorScene();
    TsMapMesh outer;
    outer.mName = "outer wall";
    // A face at x = 6.3 standing 0.3 behind the wall at x = 6. It ends at y = 2.5, so the doorway
    // on the line y = 3 stays open.
    outer.mVertices = {{6.3f, 0, 0}, {6.3f, 2.5f, 0}, {6.3f, 2.5f, 3}, {6.3f, 0, 3}};
    outer.mFaces = {{0, 1, 2}, {0, 2, 3}};
    scene.mRooms[1].mMeshes.push_back(outer);
    return scene;
}

// The server is slot 0; slots 0 to 3 play.
class ShotsGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return mLocal; }
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    uint64_t GetGroupMask(uint8_t, uint8_t mode) const override {
        // Mode 0 is this machine, mode 1 the members and mode 2 slot 0, the server. The remaining
        // modes give 0xE, the bits of slots 1 to 3.
        switch (mode) {
        case 0:
            return KvSlotBit(mLocal);
        case 1:
            return mMembers;
        case 2:
            return 1;
        default:
            return 0xE;
        }
    }
    bool OwnsGroup(uint8_t) const override { return mLocal == 0; }
    int8_t mLocal = 0;
    // Just the server by default, so a relay has no recipients until a test widens this to 0xF.
    uint64_t mMembers = 1;
};

// Swaps in the test's own factory, data, groups and manager around the mission fixture. The old
// factory, groups and manager are kept so that TearDown can put them back.
class ShotsTest : public TsMissionLoadTest {
protected:
    void SetUp() override {
        TsMissionLoadTest::SetUp();
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        // Make asks for type 57, so the registration has to come before any body is created.
        mFactory.Register(57, &ShotsCreate);
        mSim->ResetMission(false);
        gIOruDataMgr = &mShotData;
        mPreviousGroups = gKvRecipientGroups;
        gKvRecipientGroups = &mGroups;
        // The awareness lists are numbered over this manager's controllers.
        mPreviousShotsSim = gOruSimulationMgr;
        gOruSimulationMgr = mSim.get();
        mScene = std::make_unique<TsBuiltScene>(TsIndoorOutdoorDoorScene(), true);
        // Objects must be active, or the gate of the impact handlers drops each message and the
        // tests would see nothing happen.
        KvGameMessage* on = KvGameMessage::Create(kMsgID_SetReplication);
        on->AddBool(true);
        Post(on);
        ASSERT_TRUE(mSim->AreObjectsActive());
        // Pellet spread and deflection draw from the global random numbers, so a fixed seed makes
        // each run the same.
        GetGlobalRandom().Seed(43);
        // The messages of the setup go, and a test counts just its own.
        mMessages.Clear();
    }
    void TearDown() override {
        // The bodies leave the voxels, their room and the manager while the scene still exists;
        // after the reset those links would point at rooms that are gone.
        for (ShotsBody* body : mBodies) {
            body->UnlinkFromVoxels();
            body->SetRoom(nullptr);
            mSim->RemoveController(body);
        }
        mScene.reset();
        gKvRecipientGroups = mPreviousGroups;
        gOruSimulationMgr = mPreviousShotsSim;
        TsMissionLoadTest::TearDown();
        gKvObjectFactory = mPreviousFactory;
    }
    OruSimulationMgr* mPreviousShotsSim = nullptr;
    ShotsBody* Make(int32_t id, int32_t room, const KvVector3& p, int8_t owner = 0, float radius = 0.4f,
                    float height = 1.8f) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* body = dynamic_cast<ShotsBody*>(objects->CreateObjectRecord(57, id, owner));
        // The size is set before Place, so the room links the body with its final shape.
        body->mCylinder3DRadius = radius;
        body->mCylinder3DHeight = height;
        body->Place(mScene->Room(room), p);
        // Near misses are found by walking the manager's controller list, so standing in the room
        // is not enough.
        mSim->AddController(body);
        mBodies.push_back(body);
        return body;
    }
    // Fires slot 0, the one that holds a gun. The caller gives a world muzzle, normally 1 above
    // the shooter's feet.
    void Fire(int32_t shooter, const KvVector3& muzzle, const KvVector3& aim) {
        KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
        shot->AddLong(shooter);
        shot->AddChar(0);
        shot->AddFloat3(muzzle.x, muzzle.y, muzzle.z);
        shot->AddFloat3(aim.x, aim.y, aim.z);
        Post(shot);
    }
    // The noises of a passing shot in the listener's queue.
    size_t PassingShots(const OruSimController* listener) const {
        // A listener without a list counts as having heard nothing.
        const AwarenessList* list = mSim->GetAwarenessMgr()->GetList(listener);
        size_t n = 0;
        for (const AwarenessRecord* r = list ? list->GetNoiseHead() : nullptr; r; r = r->nextNoise) {
            n += r->GetStimulusType() == 7 ? 1 : 0;
        }
        return n;
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    ShotsData mShotData;
    ShotsGroups mGroups;
    IKvRecipientGroups* mPreviousGroups = nullptr;
    std::unique_ptr<TsBuiltScene> mScene;
    std::vector<ShotsBody*> mBodies;
};

// Each row posts one shot and counts the results that follow in the same call. The floor gives a
// surface hit, an impact effect and a bullet hole; the soldier stands 3 ahead on the line; the sky
// is open as the house has no ceiling.
TEST_F(ShotsTest, ShotsAtTheFloorASoldierAndOpenSpaceGiveTheirResults) {
    Make(1, 0, {1, 3, 0});
    Make(2, 0, {4, 3, 0});
    struct Case {
        const char* what;
        KvVector3 aim;
        size_t surface, controller, miss, holes;
    };
    const Case cases[] = {
        {"down at the floor", {0, 0, -1}, 1, 0, 0, 1},
        {"at the soldier", {1, 0, 0}, 0, 1, 0, 0},
        {"up into the open sky", {0, 0, 1}, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mMessages.Clear();
        Fire(1, {1, 3, 1}, c.aim);
        EXPECT_EQ(mMessages.Count(kMsgID_SurfaceHit), c.surface);
        EXPECT_EQ(mMessages.Count(kMsgID_ControllerHit), c.controller);
        EXPECT_EQ(mMessages.Count(kMsgID_ShotMiss), c.miss);
        EXPECT_EQ(mMessages.Count(kMsgID_ImpactEffect), c.holes);
        EXPECT_EQ(mMessages.Count(kMsgID_BulletHole), c.holes);
        ASSERT_EQ(mMessages.Count(kMsgID_ShotReport), 1u);
        // The mask 1 is the bit of slot 0.
        EXPECT_EQ(mMessages.Find(kMsgID_ShotReport)->recipients, 1u) << "the server, which is this machine";
    }
    const TsRecordedMessage* human = nullptr;
    mMessages.Clear();
    Fire(1, {1, 3, 1}, {1, 0, 0});
    human = mMessages.Find(kMsgID_ControllerHit);
    ASSERT_NE(human, nullptr);
    // HandleControllerHit takes a human's hit point from the part's position on its own machine,
    // so point and normal would be of no use to it.
    EXPECT_EQ(human->ParamCount(), 5) << "a soldier's hit carries no point and normal";
    EXPECT_EQ(human->recipients, 1u);
}

TEST_F(ShotsTest, AShotgunPostsOneResultPerPelletAndOneReport) {
    // The spread can send a pellet to something other than the floor, so the three kinds of result
    // are added up and not checked one by one.
    mShotData.mGun.mProjectileCount = 8;
    mShotData.mGun.mProjectileSpread = 0.2f;
    Make(1, 0, {1, 3, 0});
    Fire(1, {1, 3, 1}, {0, 0, -1});
    EXPECT_EQ(mMessages.Count(kMsgID_SurfaceHit) + mMessages.Count(kMsgID_ControllerHit) +
                  mMessages.Count(kMsgID_ShotMiss),
              8u);
    EXPECT_EQ(mMessages.Count(kMsgID_ShotReport), 1u);
    mMessages.Clear();
    // A gun with no projectiles still makes its noise and spends its round, so the report stays
    // while all results vanish.
    mShotData.mGun.mProjectileCount = 0;
    Fire(1, {1, 3, 1}, {0, 0, -1});
    EXPECT_EQ(mMessages.Messages().size(), 2u) << "the shot and its report only";
}

// The door leaves 0.95 of the energy, so the bullet is turned by at most 0.05 sideways per unit.
// Over the 2 or so to the soldier that is about 0.1, well inside the radius of 0.4, whatever the
// random numbers give.
TEST_F(ShotsTest, ABulletGoesOnThroughADoorAndStrikesTheSoldierBehindIt) {
    Make(1, 0, {1, 3, 0});
    ShotsBody* door = Make(2, 0, {3, 3, 0});
    door->mHuman = false;
    door->mLeftEnergy = 0.95f;
    ShotsBody* soldier = Make(3, 0, {5, 3, 0});
    Fire(1, {1, 3, 1}, {1, 0, 0});
    ASSERT_EQ(door->mShotDistances.size(), 1u);
    ASSERT_EQ(soldier->mShotDistances.size(), 1u) << "the bullet continued past the door";
    EXPECT_GT(soldier->mShotDistances[0], door->mShotDistances[0]) << "the whole way from the muzzle";

    // A bullet that loses nothing passes everybody, but only so many of them.
    door->mLeftEnergy = 1.0f;
    soldier->mLeftEnergy = 1.0f;
    ShotsBody* behind = Make(4, 0, {5.5f, 3, 0});
    behind->mLeftEnergy = 1.0f;
    door->mShotDistances.clear();
    Fire(1, {1, 3, 1}, {1, 0, 0});
    EXPECT_EQ(door->mShotDistances.size(), 1u);
}

TEST_F(ShotsTest, ABulletThatKeepsItsEnergyStopsAfterSoManyObjects) {
    Make(1, 0, {1, 3, 0});
    std::vector<ShotsBody*> row;
    // Three more than the number of continuations. The trace strikes body 0 and the continuations
    // pass one body each, so the last two in the row stay untouched.
    const int32_t count = OruSimulationMgr::kMaxShotContinuations + 3;
    for (int32_t k = 0; k < count; ++k) {
        // Bodies 0.5 wide stand 0.65 apart, which leaves gaps of 0.15, so each ray meets the next
        // body separately. The row begins beyond the door in the yard, on the shooter's line y =
        // 3.
        ShotsBody* body = Make(10 + k, 1, {6.6f + 0.65f * static_cast<float>(k), 3, 0}, 0, 0.25f);
        body->mLeftEnergy = 1.0f;
        row.push_back(body);
    }
    Fire(1, {1, 3, 1}, {1, 0, 0});
    for (int32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        // The first is struck by the trace, then each continuation passes one more.
        EXPECT_EQ(row[static_cast<size_t>(k)]->mShotDistances.size(),
                  k <= OruSimulationMgr::kMaxShotContinuations ? 1u : 0u);
    }
}

// The charge at x = 5 faces the wall at x = 6, and the soldier stands behind it at x = 7.5. The
// rows vary the reach of the main blast, the damage through walls and the zone's length, and
// expect one flag per damaged part.
TEST_F(ShotsTest, ABlastThroughAWallDamagesOnlyPartsInReachAndInTheClear) {
    // The scene of the setup goes before the new one is built, and no body has been placed yet
    // that could still refer to it.
    mScene.reset();
    mScene = std::make_unique<TsBuiltScene>(ShotsThickWallScene(), true);
    ASSERT_TRUE(mScene->AllPartitioned());
    // The wall's near face lies 1 ahead of the charge, its far face 0.28 beyond the first ray's end.
    ShotsBody* charge = Make(1, 0, {5, 1, 1});
    charge->mHuman = false;
    charge->mExplosion.mDirectional = 1;
    mShotData.mWallZone.mFrontZone = {1.0f, 1.0f, 2.0f, 2.0f, 1.0f};
    ShotsBody* soldier = Make(2, 1, {7.5f, 1, 0});
    // Part 0 low, part 1 high; the soldier's own body never hides his parts.
    soldier->mPartOffsets = {{0, 0, 0.1f}, {0, 0, 1}};
    soldier->mCollisionTypeBits = 1;
    struct Case {
        const char* what;
        float blastRadius;
        float throughWalls;
        float zoneLength;
        bool blocker;
        std::vector<bool> flags;
    };
    // With a zone of 1 the reach is (1 - 0.28) x 4 = 2.88, and the parts lie about 1.2 and 1.5
    // from the far face. In the second row the main blast gets to the soldier by itself, so the
    // wall adds nothing.
    const Case cases[] = {
        {"both parts in reach", 1.0f, 4.0f, 1.0f, false, {true, false}},
        {"the main blast came through the door", 100.0f, 4.0f, 1.0f, false, {}},
        // (0.2 - 0.28) x 40: a reach of -3.2, whose square would take in the whole soldier.
        {"a zone shorter than the wall is thick", 1.0f, 40.0f, 0.2f, false, {}},
        {"the low part hidden", 1.0f, 4.0f, 1.0f, true, {true}},
    };
    ShotsBody* blocker = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made when its row comes and left standing afterwards, so a row that needs a clear view
        // has to come earlier in the table.
        if (c.blocker && !blocker) {
            blocker = Make(3, 1, {6.9f, 1, 0}, 0, 0.4f, 0.5f);
            blocker->mHuman = false;
        }
        charge->mExplosion.mBlastRadius = c.blastRadius;
        charge->mExplosion.mDamageThroughWalls = c.throughWalls;
        mShotData.mWallZone.mFrontZone.mLength = c.zoneLength;
        soldier->mWallDamage.clear();
        KvGameMessage* boom = KvGameMessage::Create(kMsgID_ExplosiveDetonation);
        boom->AddLong(1);
        boom->AddLong(-1);
        Post(boom);
        EXPECT_EQ(soldier->mWallDamage, c.flags);
    }
}

// The first pair of brackets holds the index and the second the delay, and text around them is
// ignored. A missing, unclosed or unreadable part counts as 0, while an index outside 0 to 2 is
// logged and queues nothing.
TEST_F(ShotsTest, AGeneralExplosionTextNamesItsIndexAndDelay) {
    IOruSimulationMgr& sim = *mSim;
    const float now = mClock.GetGameTime();
    struct Case {
        const char* text;
        int32_t index;
        float delay;
        const char* log;
    };
    const Case cases[] = {
        {"(2)", 2, 0.0f, nullptr},
        {"(2)(0.5)", 2, 0.5f, nullptr},
        {"blast (1) after (1.5) seconds", 1, 1.5f, nullptr},
        {"no brackets", 0, 0.0f, nullptr},
        {"", 0, 0.0f, nullptr},
        {nullptr, 0, 0.0f, nullptr},
        {"(1)(0.5", 1, 0.0f, nullptr},
        {"(x)", 0, 0.0f, nullptr},
        {")2(", 0, 0.0f, nullptr},
        {"(1)(inf)", 1, 0.0f, "OruSimulationMgr: general explosion delay \"inf\" is not a number, using 0\n"},
        {"(-1)", -1, 0.0f, "OruSimulationMgr: Not creating general explosion, invalid index -1\n"},
        {"(3)(2)", 3, 0.0f, "OruSimulationMgr: Not creating general explosion, invalid index 3\n"},
        {"(99999999999)", INT32_MAX, 0.0f,
         "OruSimulationMgr: Not creating general explosion, invalid index 2147483647\n"},
    };
    KvSimRoom* room = &mScene->Room(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        mLog.Clear();
        // The queue is not emptied between rows, so the test looks at its growth, and the new
        // entry stands at the old count.
        const int32_t before = mSim->GetPendingExplosionCount();
        sim.CreateGeneralExplosion(c.text, KvVector3(9, 3, 1), room);
        const bool invalid = c.index < 0 || c.index >= 3;
        ASSERT_EQ(mSim->GetPendingExplosionCount(), before + (invalid ? 0 : 1));
        if (c.log) {
            EXPECT_EQ(mLog.Text(), c.log);
        } else {
            EXPECT_EQ(mLog.Text(), "");
        }
        if (invalid) {
            continue;
        }
        const OruSimulationMgr::PendingExplosion& queued = mSim->GetPendingExplosion(before);
        EXPECT_EQ(queued.mIndex, c.index);
        EXPECT_FLOAT_EQ(queued.mFireTime, now + c.delay);
        EXPECT_EQ(queued.mRoom, room);
        EXPECT_FLOAT_EQ(queued.mPosition[0], 9.0f);
    }
}

// The shot runs along y from (1, 3, 1). The friend and the near enemy both lie 1 below that line,
// so only the company tells them apart; the far enemy is 14 to the side, beyond the radius of 4.
TEST_F(ShotsTest, NearMissesReachOnlyEnemiesNearTheLine) {
    ShotsBody* shooter = Make(1, 0, {1, 3, 0});
    ShotsBody* friendNear = Make(2, 0, {1, 5, 0});
    ShotsBody* enemyNear = Make(3, 0, {1, 5.5f, 0});
    ShotsBody* enemyFar = Make(4, 1, {15, 3, 0});
    friendNear->mCompany = 0;
    enemyNear->mCompany = 1;
    enemyFar->mCompany = 1;
    KvGameMessage* miss = KvGameMessage::Create(kMsgID_ShotMiss);
    miss->AddLong(1);
    miss->AddChar(0);
    miss->AddFloat3(0, 1, 0);
    Post(miss);
    EXPECT_EQ(PassingShots(enemyNear), 1u);
    EXPECT_EQ(PassingShots(friendNear), 0u);
    EXPECT_EQ(PassingShots(enemyFar), 0u);
    EXPECT_EQ(PassingShots(shooter), 0u);
}

// The soldier belongs to slot 2. The same miss counts from that slot and is dropped from slot 3,
// and a direction with a NaN is dropped even from the owner.
TEST_F(ShotsTest, APeerReportsOnlyTheShotsOfItsOwnSoldiers) {
    mGroups.mMembers = 0xF;
    Make(1, 0, {1, 3, 0}, 2)->mCompany = 0;
    ShotsBody* enemy = Make(3, 0, {1, 5.5f, 0});
    enemy->mCompany = 1;
    struct Case {
        const char* what;
        int8_t sender;
        float y;
        size_t stimuli;
    };
    const Case cases[] = {{"the owner", 2, 1.0f, 1}, {"another peer", 3, 1.0f, 0}, {"not finite", 2, NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ages all noises out, so a row does not count the noise that the row before left in the
        // queue.
        mSim->GetAwarenessMgr()->AgeNoises(FLT_MAX);
        KvGameMessage* miss = KvGameMessage::Create(kMsgID_ShotMiss);
        miss->AddLong(1);
        miss->AddChar(0);
        miss->AddFloat3(0, c.y, 0);
        // The sender is compared with the owner only for network messages; without this the second
        // row would pass.
        miss->SetFromNetwork(true);
        miss->SetSender(c.sender);
        // Bit 0 is this machine, which plays the server here.
        miss->SetRecipients(1);
        mMessages.Post(miss, 0);
        miss->RemoveRef();
        EXPECT_EQ(PassingShots(enemy), c.stimuli);
    }
}

TEST_F(ShotsTest, ImpactsAreDrawnOnlyInsideTheSquareAndInTheWholeRoom) {
    // Above 255, so the low byte alone cannot name the room, and not equal to its index, so the
    // lookup has to search.
    mScene->Room(1).mId = 300;
    struct Case {
        const char* what;
        KvVector3 point;
        KvVector3 normal;
        bool withRoom;
        size_t holes;
    };
    // Works out as 5 x 256 + 44 = 1324. Without the whole id the room is taken to be 44, which
    // this scene does not have, so the second row gives no hole.
    const uint16_t code = static_cast<uint16_t>((5 << 8) | (300 & 0xFF));
    const Case cases[] = {
        {"room 300 named whole", {10, 3, 0}, {0, 0, 1}, true, 1},
        {"only its low byte", {10, 3, 0}, {0, 0, 1}, false, 0},
        {"zero normal", {10, 3, 0}, {0, 0, 0}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mMessages.Clear();
        KvGameMessage* impact = KvGameMessage::Create(kMsgID_ImpactEffect);
        impact->AddFloat3(c.point.x, c.point.y, c.point.z);
        impact->AddFloat3(c.normal.x, c.normal.y, c.normal.z);
        impact->AddUShort(code);
        if (c.withRoom) {
            impact->AddUShort(300);
        }
        Post(impact);
        ASSERT_EQ(mMessages.Count(kMsgID_BulletHole), c.holes);
        if (c.holes) {
            EXPECT_EQ(mMessages.Find(kMsgID_BulletHole)->Param(2)->GetUShort(), code)
                << "the peers' code kept";
        }
    }

    // A surface hit passes the gate and needs a living shooter with a gun; the impact effects
    // above did not.
    Make(1, 0, {1, 3, 0});
    // The square's limit of 512 is itself outside, so 511 draws and 512 does not.
    const float edges[] = {511.0f, 512.0f};
    for (float x : edges) {
        mMessages.Clear();
        KvGameMessage* hit = KvGameMessage::Create(kMsgID_SurfaceHit);
        hit->AddLong(1);
        hit->AddChar(0);
        hit->AddFloat3(1, 3, 1);
        hit->AddFloat3(1, 0, 0);
        hit->AddFloat3(x, 3, 1);
        hit->AddFloat3(-1, 0, 0);
        hit->AddUShort(0);
        Post(hit);
        EXPECT_EQ(mMessages.Count(kMsgID_ImpactEffect), x < 512.0f ? 1u : 0u) << x;
    }
}

// Moves the blast radius to either side of the door's distance of 3. The soldier in the grenade's
// own room is hit in each row, while the one in the yard depends on the portal.
TEST_F(ShotsTest, AGrenadeReachesTheNextRoomOnlyThroughAPortalWithinReach) {
    ShotsBody* grenade = Make(1, 0, {3, 3, 0.2f});
    grenade->mHuman = false;
    ShotsBody* inside = Make(2, 0, {2, 2, 0});
    ShotsBody* outside = Make(3, 1, {9, 3, 0});
    struct Case {
        const char* what;
        float blastRadius;
        int32_t outsideBlasts;
    };
    // The door's nearest point lies 3 from the grenade; a radius of 8 once let the blast stop at the
    // door because the squared distance was held against the plain radius.
    const Case cases[] = {
        {"door out of reach", 2.9f, 0}, {"door within reach", 3.1f, 1}, {"far reach", 8.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inside->mBlasts = 0;
        outside->mBlasts = 0;
        grenade->mExplosion.mBlastRadius = c.blastRadius;
        KvGameMessage* boom = KvGameMessage::Create(kMsgID_ProjectileDetonation);
        boom->AddLong(1);
        boom->AddLong(-1);
        boom->AddLong(-1);
        Post(boom);
        EXPECT_EQ(inside->mBlasts, 1);
        EXPECT_EQ(outside->mBlasts, c.outsideBlasts) << "once, whatever the ring of rooms";
        EXPECT_EQ(grenade->mBlasts, 0) << "never its own blast";
        if (c.outsideBlasts) {
            EXPECT_EQ(outside->mBlastFrom, &mScene->Room(0)) << "told where the blast went off";
        }
        EXPECT_EQ(mMessages.Count(kMsgID_ExplosionEffect), 1u);
        EXPECT_EQ(mMessages.Count(kMsgID_DeleteGameObject), 1u);
        // The counts above are per row, so the messages go before the next detonation.
        mMessages.Clear();
    }
}

// The charge looks along x, with one soldier 1 ahead, one 1 behind and one 2.5 to the side. The
// radius of 100 keeps distance out of it, so the planes alone decide.
TEST_F(ShotsTest, ADirectionalChargeHasAFrontZoneAheadAndABackZoneBehind) {
    ShotsBody* charge = Make(1, 0, {3, 3, 0});
    charge->mHuman = false;
    charge->mExplosion.mDirectional = 1;
    charge->mExplosion.mBlastRadius = 100.0f;
    charge->mExplosion.mFrontZone = {1.0f, 1.0f, 2.0f, 2.0f, 3.0f};
    charge->mExplosion.mBackZone = {1.0f, 1.0f, 2.0f, 2.0f, 3.0f};
    ShotsBody* ahead = Make(2, 0, {4, 3, 0});
    ShotsBody* behind = Make(3, 0, {2, 3, 0});
    ShotsBody* aside = Make(4, 0, {3, 5.5f, 0});
    KvGameMessage* boom = KvGameMessage::Create(kMsgID_ExplosiveDetonation);
    boom->AddLong(1);
    boom->AddLong(-1);
    Post(boom);
    EXPECT_EQ(ahead->mZone, "front");
    EXPECT_EQ(behind->mZone, "back");
    // The zone starts as an empty string, so this also proves that the soldier at the side was
    // handed the blast and sorted.
    EXPECT_EQ(aside->mZone, "neither");
    EXPECT_EQ(charge->mCollision3DKind, kCollisionCylinder) << "its shape back after the blast";
}

TEST_F(ShotsTest, TheServerRelaysAReportToEveryoneButTheOwnerAndItself) {
    // All four slots play. Taking slot 2, the owner, and slot 0, the server, from 0xF leaves 0xA.
    mGroups.mMembers = 0xF;
    Make(1, 0, {1, 3, 0}, 2);
    KvGameMessage* report = KvGameMessage::Create(kMsgID_ShotReport);
    report->AddLong(1);
    report->AddChar(0);
    report->AddFloat3(1, 0, 0);
    report->SetFromNetwork(true);
    report->SetSender(2);
    report->SetRecipients(1);
    mMessages.Post(report, 0);
    report->RemoveRef();
    const auto reports = mMessages.WithId(kMsgID_ShotReport);
    // The first is the report as it arrived and the second the relay made from it.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]->recipients, uint64_t{0xA}) << "slots 1 and 3";
    EXPECT_EQ(reports[1]->ParamCount(), 3);

    // A report from a peer that does not own the soldier is not relayed.
    mMessages.Clear();
    report = KvGameMessage::Create(kMsgID_ShotReport);
    report->AddLong(1);
    report->AddChar(0);
    report->AddFloat3(1, 0, 0);
    report->SetFromNetwork(true);
    report->SetSender(3);
    report->SetRecipients(1);
    mMessages.Post(report, 0);
    report->RemoveRef();
    // Only the arriving report is recorded, so no relay was posted.
    EXPECT_EQ(mMessages.Count(kMsgID_ShotReport), 1u);
}

} // namespace
