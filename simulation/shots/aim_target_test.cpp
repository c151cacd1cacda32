/*
 * Tests UpdateAimTarget with soldiers placed in a small scene of a house and a yard. The fixture
 * builds on the noise test fixture, adds fake rules, state and data managers, and makes the player
 * as object 20. A test places enemies with Soldier, has the player perceive them through Sees,
 * picks the targeting mode in mRules, then runs UpdateAimTarget and compares the point and its
 * valid flag. The order matters: a soldier without a recorded sighting is never considered.
 */
#include <cfloat>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "simulation/awareness/awareness_list.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/simulation/noise_test_fixture.h"

namespace {

// A soldier in the house who holds gun 7 or gun 8 (a launcher) and looks along +x.
class TsAimBody final : public OruSimController, public ISimHuman {
public:
    TsAimBody() : OruSimController(KvString("aim body")) { mSceneNode = &mNode; }

    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    bool IsInSimulation() const override { return true; }
    // FLT_MAX as the death time stands for alive, so one field drives both answers.
    bool IsDead() const override { return mDeathTime != FLT_MAX; }
    float GetDeathTime() const override { return mDeathTime; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    KvVector3 GetPosition() override { return GetWorldPosition(); }
    KvVector3 GetAimDirection() override { return mAim; }
    // Sight point, weapon and body centre sit at 1.7, 1.5 and 1.0 m, so the z of the aim point
    // tells which one was chosen. As the weapon is 0.5 m above the body centre, an enemy straight
    // ahead is still a little off the aim line: about 8.1 degrees at 3.5 m.
    KvVector3 GetSightPoint() override { return GetWorldPosition() + KvVector3(0.0f, 0.0f, 1.7f); }
    KvVector3 GetWeaponPoint(int32_t) override { return GetWorldPosition() + KvVector3(0.0f, 0.0f, 1.5f); }
    KvVector3 GetBodyCenter() override { return GetWorldPosition() + KvVector3(0.0f, 0.0f, 1.0f); }
    uint8_t GetCurrentSlot() const override { return 0; }
    InventoryItem GetInventoryItem(int8_t slot) const override {
        InventoryItem item;
        if (slot == 0) {
            item.mKind = mHolds;
            item.mDataId = mGun;
        }
        return item;
    }
    // 90 degrees in radians, which makes the narrow cone 9 degrees and the wide one 45 to either
    // side.
    float GetCurrentFieldOfView() const override { return 3.14159265f * 0.5f; }
    bool IsAimSettled() const override { return mSettled; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    // Sets the position before marking the transform dirty, then the room. The eye room is set by
    // hand as well, because the sight test starts its ray there and reports everything as blocked
    // without it.
    void Place(KvSimRoom& room, const KvVector3& p) {
        mNode.mPosition = p;
        MarkTransformDirty();
        SetRoom(&room);
        mEyeRoom = &room;
    }

    TsPlacedNode mNode;
    int32_t mCompany = 0;
    float mDeathTime = FLT_MAX;
    // Has to stay a unit vector, since the cone test takes its dot product as a cosine.
    KvVector3 mAim{1.0f, 0.0f, 0.0f};
    ItemKind mHolds = ItemKind::Firearm;
    uint16_t mGun = 7;
    bool mSettled = false;
};

class TsAimRules final : public OruRulesMgr {
public:
    uint32_t GetAutoTarget() const override { return mMode; }
    uint32_t mMode = 0;
};

class TsAimState final : public OruDefaultStateMgr {
public:
    uint32_t GetControlledObjectId() const override { return mControlled; }
    uint8_t GetLevel3() const override { return 6; }
    // The default id belongs to no soldier; SetUp replaces it with the player's 20.
    uint32_t mControlled = 0xFFFFFFFFu;
};

// Gun 8 launches grenades.
class TsAimData final : public OruDefaultDataMgr {
public:
    TsAimData() { mLauncher.mProjectileFileName = KvFileName("grenade.xml"); }
    GunFile* GetGun(uint16_t id) const override {
        // The rifle keeps its empty projectile name, which is what lets gun 7 have a target.
        return id == 7 ? const_cast<GunFile*>(&mRifle) : id == 8 ? const_cast<GunFile*>(&mLauncher) : nullptr;
    }
    GunFile mRifle;
    GunFile mLauncher;
};

class AimTargetTest : public TsNoiseTest {
protected:
    static constexpr uint16_t kAimClass = 58;

    void SetUp() override {
        // The base set-up goes first, and the class has to be registered before Soldier asks the
        // object manager to create one.
        TsNoiseTest::SetUp();
        mFactory.Register(kAimClass, &AimTargetTest::CreateAimBody);
        mPreviousRules = gOruRulesMgr;
        gOruRulesMgr = &mRules;
        gIOruStateMgr = &mState;
        gIOruDataMgr = &mData;
        mPlayer = Soldier(20, {0.5f, 3.0f, 0.0f}, 0);
        mState.mControlled = 20;
    }
    void TearDown() override {
        // Takes the bodies out of their rooms and the simulation before the base class tears its
        // own parts down.
        for (TsAimBody* body : mAimBodies) {
            body->SetRoom(nullptr);
            mSim->RemoveController(body);
        }
        gOruRulesMgr = mPreviousRules;
        TsNoiseTest::TearDown();
    }
    static KvObject* CreateAimBody() { return static_cast<KvGameObject*>(new TsAimBody()); }
    // Creates the body through the object manager, so that UpdateAimTarget can find it again by
    // id. The id must be unused, and room has to be the room that contains p. The returned pointer
    // is also noted for TearDown; nothing here deletes it.
    TsAimBody* Soldier(int32_t id, const KvVector3& p, int32_t company, int32_t room = 0) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* body = dynamic_cast<TsAimBody*>(objects->CreateObjectRecord(kAimClass, id, 0));
        body->Place(mScene->Room(room), p);
        body->mCompany = company;
        mSim->AddController(body);
        mAimBodies.push_back(body);
        return body;
    }
    // The player perceives the soldier.
    void Sees(TsAimBody* target) {
        // The sighting stores the sight point of this moment, but UpdateAimTarget takes just the
        // stimulus type and source id from the record and asks the object for its position. A
        // soldier moved later needs no new sighting.
        AwarenessMgr& a = *mSim->GetAwarenessMgr();
        a.EnsureIndexed();
        a.RecordSighting(mPlayer, target, target->GetSightPoint(), true, false, 0, AwarenessRecord::kSeen);
    }
    KvVector3 Point() const {
        const float* p = mSim->GetAimTarget();
        return KvVector3(p[0], p[1], p[2]);
    }

    TsAimRules mRules;
    TsAimState mState;
    TsAimData mData;
    OruRulesMgr* mPreviousRules = nullptr;
    TsAimBody* mPlayer = nullptr;
    std::vector<TsAimBody*> mAimBodies;
};

void AimExpectPoint(const KvVector3& got, const KvVector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST_F(AimTargetTest, TheTargetIsAnEnemyThePlayerPerceivesAndFollowsTheModeAndTheWeapon) {
    // The player's weapon is at (0.5, 3, 1.5) and aims along +x, so 10 m ahead is (10.5, 3, 1.5).
    const KvVector3 ahead(10.5f, 3.0f, 1.5f);
    const KvVector3 enemyHead(4.0f, 3.0f, 1.7f);
    const KvVector3 enemyBody(4.0f, 3.0f, 1.0f);
    struct Case {
        const char* what;
        uint32_t mode;
        int32_t company;
        // Seconds since death; a negative value means alive.
        float diedAgo;
        uint16_t gun;
        bool settled;
        bool found;
        KvVector3 point;
    };
    const Case cases[] = {
        {"auto targeting off", 0, 1, -1.0f, 7, false, false, ahead},
        {"an enemy in the cone", 1, 1, -1.0f, 7, false, true, enemyBody},
        {"an enemy in the wide cone", 2, 1, -1.0f, 7, false, true, enemyBody},
        {"a settled aim goes for the head", 1, 1, -1.0f, 7, true, true, enemyHead},
        {"dead 0.4 s", 1, 1, 0.4f, 7, false, true, enemyBody},
        {"dead 0.6 s", 1, 1, 0.6f, 7, false, false, ahead},
        {"a friend", 1, 0, -1.0f, 7, false, false, ahead},
        {"a launcher", 1, 1, -1.0f, 8, false, false, ahead},
    };
    // One enemy serves all the cases and is seen just once. Each case sets its fields anew, and a
    // case without a target also shows that the point found by an earlier one does not linger.
    TsAimBody* other = Soldier(21, {4.0f, 3.0f, 0.0f}, 1);
    Sees(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mRules.mMode = c.mode;
        other->mCompany = c.company;
        // Counted back from the test clock: 0.4 s lies within the half second of grace, 0.6 s
        // beyond it.
        other->mDeathTime = c.diedAgo < 0.0f ? FLT_MAX : mClock.GetGameTime() - c.diedAgo;
        mPlayer->mGun = c.gun;
        mPlayer->mSettled = c.settled;
        mSim->UpdateAimTarget();
        EXPECT_EQ(mSim->IsAimTargetValid(), c.found);
        AimExpectPoint(Point(), c.point);
        // What the rounds and the reticle read through the interface.
        const IOruSimulationMgr& shared = *mSim;
        EXPECT_EQ(shared.IsAimPointValid(), c.found);
        EXPECT_EQ(shared.GetAimPoint(), Point());
    }
}

TEST_F(AimTargetTest, NarrowModeTakesTheNearestAndWideModeTheOneNearestTheAimLine) {
    // Within the 9 degrees of the narrow cone: one near, 8.5 degrees off the aim line, and one
    // farther, 5.7 degrees off it.
    TsAimBody* near = Soldier(21, {4.0f, 3.15f, 0.0f}, 1);
    TsAimBody* far = Soldier(22, {5.5f, 3.0f, 0.0f}, 1);
    // The nearest of the three at 1.87 m, but about 37 degrees off the line. Narrow mode leaves
    // him out, and wide mode admits him with a poor score of about 3.7.
    TsAimBody* outside = Soldier(23, {2.0f, 4.0f, 0.0f}, 1);
    for (TsAimBody* t : {near, far, outside}) {
        Sees(t);
    }
    mRules.mMode = 1;
    mSim->UpdateAimTarget();
    ASSERT_TRUE(mSim->IsAimTargetValid());
    AimExpectPoint(Point(), near->GetBodyCenter());
    // Now the angle counts too: the far soldier scores about 0.25 against 0.39 for the near one.
    mRules.mMode = 2;
    mSim->UpdateAimTarget();
    ASSERT_TRUE(mSim->IsAimTargetValid());
    AimExpectPoint(Point(), far->GetBodyCenter());
}

TEST_F(AimTargetTest, ASoldierBehindTheWallIsNoTargetButThePointStaysOnHim) {
    // In the yard, seen through the house's east wall south of the door.
    TsAimBody* hidden = Soldier(21, {10.0f, 1.0f, 0.0f}, 1, 1);
    Sees(hidden);
    // He stands about 12 degrees off the aim line, outside the narrow cone, so wide mode is needed
    // to choose him at all.
    mRules.mMode = 2;
    mSim->UpdateAimTarget();
    EXPECT_FALSE(mSim->IsAimTargetValid());
    AimExpectPoint(Point(), hidden->GetBodyCenter());
    // Through the doorway the body is in sight.
    hidden->Place(mScene->Room(1), {10.0f, 3.0f, 0.0f});
    // No new sighting is recorded; the old record leads to the soldier at his new place.
    mSim->UpdateAimTarget();
    EXPECT_TRUE(mSim->IsAimTargetValid());
    AimExpectPoint(Point(), hidden->GetBodyCenter());
}

TEST_F(AimTargetTest, WithoutAnySoldierThePointIsTheOrigin) {
    // The player's body still exists, but no controller with a human is found, so the update stops
    // before it reads the mode. Mode 1 is set to show that the missing soldier, not disabled
    // targeting, leaves the target invalid.
    mState.mControlled = 0xFFFFFFFFu;
    mRules.mMode = 1;
    mSim->UpdateAimTarget();
    EXPECT_FALSE(mSim->IsAimTargetValid());
    AimExpectPoint(Point(), KvVector3());
}

} // namespace
