/*
 * Checks how the simulation manager treats weapon, placement and use messages on the server and on
 * a client. A test creates recording soldiers, guns or doors through the object manager, posts a
 * message that claims to come from another slot, then compares the calls kept by the object, the
 * launches kept by the manager and the messages kept by the fixture. SetUp swaps in a test object
 * factory, data manager and recipient groups, and BecomeMachine chooses the slot the test runs as.
 * The last fixture uses the plain manager instead of the recording one, to see the create messages
 * it posts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/files/projectile_file.h"
#include "foundation/memory/typed_values.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "testsupport/simulation/mission_test_fixture.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// A soldier, gun or door of another machine as the replicated messages reach it.
class WeaponTestObject final : public OruSimController, public ISimHuman {
public:
    WeaponTestObject() : OruSimController(KvString("weapon object")) {}

    // The same number that SetUp registers with the factory and Make asks for, so the three have
    // to change together.
    uint16_t GetClassId() const override { return 57; }
    bool IsHuman() const override { return mHuman; }
    ISimHuman* GetHuman() override { return mHuman ? this : nullptr; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }
    bool HasUnlimitedAmmo() const override { return mUnlimited; }
    bool ApplyMagazineChange(uint16_t index, bool refill) override {
        // Index 4 with refill is kept as "take 4 refill", without it as "take 4", so one
        // comparison of mCalls covers the call, its arguments and the order.
        mCalls.push_back("take " + std::to_string(index) + (refill ? " refill" : ""));
        return true;
    }
    bool ApplyFireOption(uint8_t index) override {
        mCalls.push_back("select " + std::to_string(index));
        return true;
    }
    // Five magazines and five fire options.
    bool HasMagazine(uint16_t index) const override { return index < 5; }
    bool HasFireOption(uint8_t index) const override { return index < 5; }

    bool IsDisabled() const override { return mDisabled; }
    bool IsGun() const override { return mGun; }
    bool IsDoor() const override { return mDoor; }
    void BeginFiring() override { mCalls.push_back("begin"); }
    void EndFiring() override { mCalls.push_back("end"); }
    bool CanFireItem(int32_t) const override { return true; }
    bool CanUseItem(int8_t) override { return true; }
    // Gives mItem for whatever index is asked, so the 1 in a launch message and the 2 in a
    // placement message reach the same item and a test sets only one.
    InventoryItem GetInventoryItem(int8_t) const override { return mItem; }
    // A fixed point far from the 500, 500, 500 that Launch writes into its message, so a result
    // shows whose muzzle was used.
    KvVector3 GetMuzzlePosition(int8_t) override { return KvVector3(3.0f, 3.0f, 2.5f); }
    bool IsDoorClosed() const override { return true; }
    bool IsDoorLocked() const override { return mLocked; }
    bool IsManipulatable() const override { return mManipulatable; }

    bool mHuman = true;
    bool mUnlimited = false;
    bool mDisabled = false;
    bool mGun = false;
    bool mDoor = false;
    bool mLocked = false;
    bool mManipulatable = false;
    InventoryItem mItem;
    std::vector<std::string> mCalls;
};

KvObject* WeaponTestCreate() {
    return static_cast<KvGameObject*>(new WeaponTestObject());
}

// Keeps what would become run-time objects.
class WeaponTestSim final : public OruSimulationMgr {
public:
    struct Launch {
        std::string mProjectile;
        KvVector3 mMuzzle;
        KvVector3 mVelocity;
    };
    void LaunchProjectile(const KvString& projectile, const KvVector3& muzzle, const KvVector3& velocity,
                          int32_t, int32_t) override {
        // Chars() is checked because building a std::string from a null pointer is undefined; a
        // name without characters is kept as an empty string.
        mLaunches.push_back({projectile.Chars() ? projectile.Chars() : "", muzzle, velocity});
    }
    void PlaceExplosive(uint16_t dataId, const KvVector3&, const float[4], int32_t) override {
        mPlaced.push_back(dataId);
    }
    std::vector<Launch> mLaunches;
    std::vector<uint16_t> mPlaced;
};

class WeaponProjectiles final : public OruDefaultDataMgr {
public:
    WeaponProjectiles() {
        mRocket.mInitialVelocity = 120.0f;
        mChicken.mInitialVelocity = 10.0f;
    }
    // Squirrel and chicken share one record, and other names give null. The const_cast only fits
    // the interface's return type; the records are members and live as long as this manager.
    ProjectileFile* GetProjectileByName(const KvString& name) const override {
        if (name.EqualsChars("rocket.prj")) {
            return const_cast<ProjectileFile*>(&mRocket);
        }
        if (name.EqualsChars("chicken.prj") || name.EqualsChars("squirrel.prj")) {
            return const_cast<ProjectileFile*>(&mChicken);
        }
        return nullptr;
    }
    // Rocket alone has an index. Chicken and squirrel can be found by name yet give kNoId, the
    // case in which WeaponObjectsTest expects a launch to create no object.
    uint16_t FindProjectileIndex(const KvString& name) const override {
        return name.EqualsChars("rocket.prj") ? 7 : kNoId;
    }
    ProjectileFile mRocket;
    ProjectileFile mChicken;
};

constexpr int8_t kServer = 0;
constexpr int8_t kOwner = 2;

class WeaponHandlersTest : public TsMissionLoadTest {
protected:
    void SetUp() override {
        TsMissionLoadTest::SetUp();
        // Destroys any manager the base fixture left before the next one is built. Assigning
        // straight away would construct the new manager while the old one still existed.
        mSim.reset();
        if (RealObjects()) {
            mSim = std::make_unique<OruSimulationMgr>();
        } else {
            mSim = std::make_unique<WeaponTestSim>();
        }
        EXPECT_EQ(mSim->Initialize(), 0);
        mSim->RegisterHandlers();
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        mFactory.Register(57, &WeaponTestCreate);
        mSim->ResetMission(false);
        Objects()->UpdateReplicationTargets(true);
        gIOruDataMgr = &mProjectiles;
        mPreviousGroups = gKvRecipientGroups;
        gKvRecipientGroups = &mRules;
        BecomeMachine(kServer);
        // Comes last, so that messages posted during the set-up do not enter the counts the tests
        // make.
        mMessages.Clear();
    }
    void TearDown() override {
        mScene.reset();
        gKvRecipientGroups = mPreviousGroups;
        // The switches are static and outlive the fixture; clearing them here covers a test that
        // an ASSERT ends early while one is on.
        OruSimulationMgr::mChickenSwitch = false;
        OruSimulationMgr::mSquirrelSwitch = false;
        TsMissionLoadTest::TearDown();
        gKvObjectFactory = mPreviousFactory;
    }

    // The manager as the game has it, making the launched and placed objects itself.
    virtual bool RealObjects() const { return false; }
    KvGameObjectMgr* Objects() { return static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr()); }
    // Valid only while RealObjects() is false. With true, mSim holds a plain OruSimulationMgr and
    // this static_cast would be undefined.
    WeaponTestSim& Sim() { return static_cast<WeaponTestSim&>(*mSim); }

    // Slot 0 serves slots 1 to 3; the test runs as the given slot.
    void BecomeMachine(int8_t local) {
        mRules.ResetGroups();
        mRules.SetLocalPlayer(local);
        mRules.SetGroupOwner(kServer, 1);
        for (int8_t slot = 0; slot < 4; ++slot) {
            mRules.AddToGroup(slot, 1, 1);
            if (slot != kServer) {
                mRules.AddToGroup(slot, 1, 3);
            }
        }
        mRules.AddToGroup(kServer, 1, 2);
    }
    WeaponTestObject* Make(int32_t id, int8_t owner = kOwner) {
        return dynamic_cast<WeaponTestObject*>(Objects()->CreateObjectRecord(57, id, owner));
    }
    // A message as it arrives from the slot.
    void Arrive(KvGameMessage* message, int8_t sender) {
        // The sender is faked, while the recipients are only the slot BecomeMachine chose last.
        // The message is therefore handled here and recorded once as the arrival; a second record
        // with the same id is a relay.
        message->SetSender(sender);
        message->SetRecipients(KvSlotBit(KvLocalPlayerSlot()));
        mMessages.Post(message, 0);
        // Gives up the reference the caller got from KvGameMessage::Create, so a test builds a
        // message, hands it over once and does not release it.
        message->RemoveRef();
    }
    // Without a direction the shot goes along +x, which is why a speed of 120 is expected as the
    // velocity (120, 0, 0).
    KvGameMessage* Launch(int32_t id, float speed, const float direction[3] = nullptr) {
        static const float kForward[3] = {1.0f, 0.0f, 0.0f};
        const float* d = direction ? direction : kForward;
        KvGameMessage* m = KvGameMessage::Create(kMsgID_ProjectileLaunch);
        m->AddLong(id);
        m->AddChar(1);
        // The muzzle the sender claims. The tests expect the shooter's own muzzle instead, so this
        // value must stay different from GetMuzzlePosition.
        m->AddFloat3(500.0f, 500.0f, 500.0f);
        m->AddFloat3(d[0], d[1], d[2]);
        m->AddFloat(speed);
        return m;
    }
    KvGameMessage* Place(int32_t id, float x, float y, float z) {
        KvGameMessage* m = KvGameMessage::Create(kMsgID_ItemPlaced);
        m->AddLong(id);
        m->AddChar(2);
        m->AddFloat3(x, y, z);
        const float q[4] = {0, 0, 0, 1};
        m->AddParam(KvFloat4::CreateFromVector(q));
        return m;
    }
    KvGameMessage* Use(int32_t human, int32_t target) {
        KvGameMessage* m = KvGameMessage::Create(kMsgID_UseTarget);
        m->AddLong(human);
        m->AddLong(target);
        return m;
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    IKvRecipientGroups* mPreviousGroups = nullptr;
    WeaponProjectiles mProjectiles;
    std::unique_ptr<TsBuiltScene> mScene;
};

// Slots 1 and 3: everyone but the server, which applied it, and the owner, who sent it.
constexpr uint64_t kOthers = (uint64_t{1} << 1) | (uint64_t{1} << 3);

TEST_F(WeaponHandlersTest, ServerAppliesAndRelaysReplicatedActionsToAllButTheOwner) {
    struct Case {
        const char* name;
        uint16_t id;
        bool unlimited;
        const char* applied;
        bool relayedRefill;
    };
    const Case cases[] = {
        {"412 without unlimited ammo relays false", kMsgID_MagazineChanged, false, "take 4", false},
        {"412 with unlimited ammo refills", kMsgID_MagazineChanged, true, "take 4 refill", true},
        {"413", kMsgID_MagazineSelected, false, "select 4", false},
        {"414", kMsgID_BeginFiring, false, "begin", false},
        {"415", kMsgID_EndFiring, false, "end", false},
    };
    int32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponTestObject* soldier = Make(++id);
        ASSERT_NE(soldier, nullptr);
        soldier->mUnlimited = c.unlimited;
        mMessages.Clear();
        KvGameMessage* m = KvGameMessage::Create(c.id);
        m->AddLong(id);
        if (c.id == kMsgID_MagazineChanged) {
            m->AddUShort(4);
            // The sender asks for a refill in both magazine cases. The soldier's own unlimited
            // ammo on the server decides, so with mUnlimited false the call is "take 4" and the
            // relay carries false.
            m->AddBool(true);
        } else if (c.id == kMsgID_MagazineSelected) {
            m->AddUChar(4);
        }
        Arrive(m, kOwner);
        EXPECT_EQ(soldier->mCalls, std::vector<std::string>{c.applied});
        const auto records = mMessages.WithId(c.id);
        ASSERT_EQ(records.size(), 2u); // the arrival, then the relay
        const TsRecordedMessage* relay = records[1];
        EXPECT_EQ(relay->operation, "Post");
        EXPECT_EQ(relay->recipients, kOthers);
        ASSERT_EQ(relay->ParamCount(), m->GetParamCount());
        EXPECT_EQ(relay->Param(0)->GetLong(), id);
        if (c.id == kMsgID_MagazineChanged) {
            EXPECT_EQ(relay->Param(1)->GetUShort(), 4);
            EXPECT_EQ(relay->Param(2)->GetBool(), c.relayedRefill);
        }
    }
}

TEST_F(WeaponHandlersTest, ServerRefusesAMagazineOrFireOptionTheFirearmLacks) {
    struct Case {
        uint16_t id;
        const char* logged;
    };
    const Case cases[] = {
        {kMsgID_MagazineChanged,
         "HandleMagazineChanged: magazine 5 for object 101, which its firearm does not "
         "have, refused"},
        {kMsgID_MagazineSelected,
         "HandleMagazineSelected: fire option 5 for object 101, which its firearm does "
         "not have, refused"},
    };
    WeaponTestObject* soldier = Make(101);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        mMessages.Clear();
        mLog.Clear();
        KvGameMessage* m = KvGameMessage::Create(c.id);
        m->AddLong(101);
        if (c.id == kMsgID_MagazineChanged) {
            // 5 is the first index HasMagazine and HasFireOption refuse, one past the 4 used in
            // the relay test. The message comes from the owner, so the index is the only reason
            // left to refuse it.
            m->AddUShort(5);
            m->AddBool(true);
        } else {
            m->AddUChar(5);
        }
        Arrive(m, kOwner);
        EXPECT_TRUE(soldier->mCalls.empty());
        EXPECT_EQ(mMessages.Count(c.id), 1u) << "nothing relayed";
        EXPECT_TRUE(mLog.Contains(c.logged)) << mLog.Text();
    }
}

TEST_F(WeaponHandlersTest, ActionsFromAMachineThatDoesNotDriveTheObjectAreDropped) {
    WeaponTestObject* soldier = Make(7);
    KvGameMessage* fire = KvGameMessage::Create(kMsgID_BeginFiring);
    fire->AddLong(7);
    // Slot 3 belongs to the same group, but object 7 is owned by slot 2, so the sender alone makes
    // the server drop this.
    Arrive(fire, 3);
    EXPECT_TRUE(soldier->mCalls.empty());
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 1u); // only the arrival itself
    EXPECT_TRUE(mLog.Contains("does not drive it, dropped"));

    KvGameMessage* shortMessage = KvGameMessage::Create(kMsgID_MagazineChanged);
    // Only the id is added, where a full message also has the magazine index and the refill flag.
    // It comes from the owner, so what stops it is the count of parameters.
    shortMessage->AddLong(7);
    Arrive(shortMessage, kOwner);
    EXPECT_TRUE(soldier->mCalls.empty());
    EXPECT_TRUE(mLog.Contains("lacks its parameters"));
}

TEST_F(WeaponHandlersTest, ClientAppliesOnlyTheServersRelay) {
    BecomeMachine(1);
    WeaponTestObject* soldier = Make(8);
    // The same action arrives twice on slot 1, first straight from the object's owner and then
    // from the server. One recorded "begin" for two arrivals shows that a client does not act on
    // both.
    for (int8_t sender : {kOwner, kServer}) {
        KvGameMessage* fire = KvGameMessage::Create(kMsgID_BeginFiring);
        fire->AddLong(8);
        Arrive(fire, sender);
    }
    EXPECT_EQ(soldier->mCalls, std::vector<std::string>{"begin"});
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 2u); // nothing relayed by a client
}

TEST_F(WeaponHandlersTest, DisabledObjectsAndMannedGuns) {
    struct Case {
        const char* name;
        bool gun;
        uint16_t id;
        bool applied;
    };
    const Case cases[] = {
        {"414 for a dead soldier", false, kMsgID_BeginFiring, false},
        {"414 for a manned gun", true, kMsgID_BeginFiring, true},
        {"415 for a manned gun", true, kMsgID_EndFiring, false},
    };
    int32_t id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponTestObject* object = Make(++id);
        // Disabled in all three cases, so the outcome depends on the gun flag and the message: a
        // disabled soldier cannot begin firing, a disabled gun can, but its end of firing is not
        // passed on.
        object->mDisabled = true;
        object->mGun = c.gun;
        object->mHuman = !c.gun;
        KvGameMessage* m = KvGameMessage::Create(c.id);
        m->AddLong(id);
        Arrive(m, kOwner);
        EXPECT_EQ(object->mCalls.size(), c.applied ? 1u : 0u);
    }
}

TEST_F(WeaponHandlersTest, LaunchSpeedIsBoundedByTheProjectileAndStartsAtTheShootersMuzzle) {
    WeaponTestObject* shooter = Make(9);
    shooter->mItem.mKind = OruSimController::ItemKind::Firearm;
    shooter->mItem.mProjectile = KvString("rocket.prj");
    // Length 10 with speed 0 must still give 120 along y and not 1200, so the direction has to be
    // normalised before the speed is applied.
    const float longDirection[3] = {0.0f, 10.0f, 0.0f};
    struct Case {
        const char* name;
        float speed;
        const float* direction;
        KvVector3 velocity;
    };
    const Case cases[] = {
        {"speed 0 takes the projectile's", 0.0f, nullptr, {120.0f, 0.0f, 0.0f}},
        {"a slower speed is kept", 50.0f, nullptr, {50.0f, 0.0f, 0.0f}},
        {"a faster speed is cut to the projectile's", 9000.0f, nullptr, {120.0f, 0.0f, 0.0f}},
        {"a long direction does not multiply the speed", 0.0f, longDirection, {0.0f, 120.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim().mLaunches.clear();
        mMessages.Clear();
        Arrive(Launch(9, c.speed, c.direction), kOwner);
        ASSERT_EQ(Sim().mLaunches.size(), 1u);
        const WeaponTestSim::Launch& launch = Sim().mLaunches[0];
        EXPECT_EQ(launch.mProjectile, "rocket.prj");
        EXPECT_FLOAT_EQ(launch.mVelocity.x, c.velocity.x);
        EXPECT_FLOAT_EQ(launch.mVelocity.y, c.velocity.y);
        EXPECT_FLOAT_EQ(launch.mVelocity.z, c.velocity.z);
        EXPECT_FLOAT_EQ(launch.mMuzzle.x, 3.0f);
        EXPECT_FLOAT_EQ(launch.mMuzzle.z, 2.5f);
        const TsRecordedMessage* report = mMessages.Find(kMsgID_ShotReport);
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->recipients, KvSlotBit(kServer));
    }
    Sim().mLaunches.clear();
    Arrive(Launch(9, 0.0f), 3);
    // NaN compares false with every number, so an ordinary length or range test can let it
    // through. Together with the launch from slot 3 above, this must leave the list cleared before
    // them empty.
    const float nan[3] = {std::nanf(""), 0.0f, 0.0f};
    Arrive(Launch(9, 0.0f, nan), kOwner);
    EXPECT_TRUE(Sim().mLaunches.empty());
}

TEST_F(WeaponHandlersTest, JokeSwitchesReplaceTheProjectile) {
    WeaponTestObject* shooter = Make(10);
    shooter->mItem.mKind = OruSimController::ItemKind::Firearm;
    shooter->mItem.mProjectile = KvString("rocket.prj");
    OruSimulationMgr::mSquirrelSwitch = true;
    Arrive(Launch(10, 0.0f), kOwner);
    OruSimulationMgr::mSquirrelSwitch = false;
    OruSimulationMgr::mChickenSwitch = true;
    Arrive(Launch(10, 0.0f), kOwner);
    ASSERT_EQ(Sim().mLaunches.size(), 2u);
    EXPECT_EQ(Sim().mLaunches[0].mProjectile, "squirrel.prj");
    EXPECT_EQ(Sim().mLaunches[1].mProjectile, "chicken.prj");
    // The speed comes from the replacement too: the message's 0 asks for the projectile's own
    // speed, which is 10 for the chicken and not the rocket's 120.
    EXPECT_FLOAT_EQ(Sim().mLaunches[1].mVelocity.x, 10.0f);
}

TEST_F(WeaponHandlersTest, PlacementNeedsALevelWithinReachOfThePlacer) {
    mScene = std::make_unique<TsBuiltScene>(TsIndoorOutdoorDoorScene(), true);
    WeaponTestObject* placer = Make(11);
    placer->mItem.mKind = OruSimController::ItemKind::HandHeld;
    placer->mItem.mDataId = 5;
    placer->mWorldPosition = KvVector3(3.0f, 3.0f, 1.0f);
    placer->mTransformDirty = 0;
    Arrive(Place(11, 4.0f, 3.0f, 1.0f), kOwner);   // beside him
    Arrive(Place(11, 12.0f, 3.0f, 40.0f), kOwner); // on a level, far away
    Arrive(Place(11, 50.0f, 50.0f, 1.0f), kOwner); // nowhere
    Arrive(Place(11, 4.0f, 3.0f, 1.0f), 3);        // not his machine
    // Four messages leave one entry. The accepted point is 1 away from the placer at (3, 3, 1);
    // the second is 9 away in x and 39 higher.
    EXPECT_EQ(Sim().mPlaced, std::vector<uint16_t>{5});
    EXPECT_TRUE(mLog.Contains("placing beyond its reach, dropped"));
}

TEST_F(WeaponHandlersTest, UseTargetOpensUnlockedDoorsAndRefusesLockedOnes) {
    Make(12);
    // The door belongs to the server while the sender is slot 2, so what counts for permission is
    // who drives soldier 12, not who owns the target.
    WeaponTestObject* door = Make(13, kServer);
    door->mHuman = false;
    door->mDoor = true;
    Arrive(Use(12, 13), kOwner);
    door->mLocked = true;
    Arrive(Use(12, 13), kOwner);
    const auto operated = mMessages.WithId(kMsgID_OperateDoor);
    ASSERT_EQ(operated.size(), 1u);
    EXPECT_EQ(operated[0]->Param(0)->GetLong(), 13);
    EXPECT_EQ(operated[0]->Param(1)->GetLong(), 12);
    EXPECT_TRUE(operated[0]->Param(2)->GetBool());
    EXPECT_EQ(operated[0]->flush, 1);
}

TEST_F(WeaponHandlersTest, TheScriptHearsPlacementsOfItemType3AndUsesOfManipulatablesOnTheServer) {
    mScene = std::make_unique<TsBuiltScene>(TsIndoorOutdoorDoorScene(), true);
    WeaponTestObject* placer = Make(11);
    placer->mItem.mKind = OruSimController::ItemKind::HandHeld;
    placer->mItem.mDataId = 5;
    placer->mWorldPosition = KvVector3(3.0f, 3.0f, 1.0f);
    placer->mTransformDirty = 0;
    // A type 2 item is placed at the same point first, so the only difference to the placement
    // that the script hears is the type.
    placer->mItem.mHandHeldType = 2;
    Arrive(Place(11, 4.0f, 3.0f, 1.0f), kOwner);
    placer->mItem.mHandHeldType = 3;
    Arrive(Place(11, 4.0f, 3.0f, 1.0f), kOwner);
    Arrive(Place(11, 50.0f, 50.0f, 1.0f), kOwner); // nowhere: not placed, not heard

    WeaponTestObject* box = Make(13, kServer);
    box->mHuman = false;
    box->mManipulatable = true;
    WeaponTestObject* door = Make(14, kServer);
    door->mHuman = false;
    door->mDoor = true;
    Arrive(Use(11, 13), kOwner);
    Arrive(Use(11, 14), kOwner);
    // From here the test runs as slot 2. The use of the box comes from the server, as a client
    // would accept it, and still must not add a second "used 13".
    BecomeMachine(kOwner);
    Arrive(Use(11, 13), kServer); // a client runs no script
    EXPECT_EQ(mScript.mCalls, (std::vector<std::string>{"placed at 4 3 1", "used 13"}));
}

// Runs on the plain OruSimulationMgr, so launches and placements go on to create messages; Sim()
// must not be called here.
class WeaponObjectsTest : public WeaponHandlersTest {
protected:
    bool RealObjects() const override { return true; }
    static const KvGameMessage* Nested(const TsRecordedMessage& record) {
        // The set-up message travels as the last parameter of the create message. Null means that
        // parameter is of another type; a record without parameters must not be passed, as the
        // index would be -1.
        return dynamic_cast<const KvGameMessage*>(record.Param(record.ParamCount() - 1));
    }
};

TEST_F(WeaponObjectsTest, LaunchesAndPlacementsBecomeObjectsForEveryMachine) {
    mScene = std::make_unique<TsBuiltScene>(TsIndoorOutdoorDoorScene(), true);
    WeaponTestObject* shooter = Make(14);
    shooter->mItem.mKind = OruSimController::ItemKind::Firearm;
    shooter->mItem.mProjectile = KvString("rocket.prj");
    Arrive(Launch(14, 0.0f), kOwner);
    shooter->mItem.mProjectile = KvString("squirrel.prj"); // in the table by name, without an index
    Arrive(Launch(14, 0.0f), kOwner);

    WeaponTestObject* placer = Make(15);
    placer->mItem.mKind = OruSimController::ItemKind::HandHeld;
    placer->mItem.mDataId = 5;
    placer->mWorldPosition = KvVector3(3.0f, 3.0f, 1.0f);
    placer->mTransformDirty = 0;
    Arrive(Place(15, 4.0f, 3.0f, 1.0f), kOwner);

    const auto creates = mMessages.WithId(kMsgID_CreateGameObject);
    // Three arrivals give two creates: the rocket and the explosive. The squirrel launch stops
    // because FindProjectileIndex returns kNoId for it, and this is what the log line checked
    // below reports.
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0]->Param(0)->GetUShort(), 61);
    EXPECT_EQ(creates[0]->Param(2)->GetChar(), 0);
    EXPECT_EQ(creates[0]->recipients, KvGroupMask(1, 1));
    const KvGameMessage* projectile = Nested(*creates[0]);
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->GetId(), kMsgID_InitProjectile);
    EXPECT_EQ(projectile->GetParam(1)->GetUShort(), 7);
    EXPECT_FLOAT_EQ(projectile->GetParam(2)->GetFloat3()[0], 3.0f); // the server's muzzle
    EXPECT_FLOAT_EQ(projectile->GetParam(3)->GetFloat3()[0], 120.0f);
    EXPECT_EQ(projectile->GetParam(6)->GetLong(), 14);
    EXPECT_TRUE(mLog.Contains("no projectile \"squirrel.prj\""));

    EXPECT_EQ(creates[1]->Param(0)->GetUShort(), 85);
    const KvGameMessage* explosive = Nested(*creates[1]);
    ASSERT_NE(explosive, nullptr);
    EXPECT_EQ(explosive->GetId(), kMsgID_InitExplosive);
    EXPECT_EQ(explosive->GetParam(1)->GetUShort(), 5);
    EXPECT_FLOAT_EQ(explosive->GetParam(2)->GetFloat3()[0], 4.0f);
    EXPECT_EQ(explosive->GetParam(5)->GetLong(), 15);
}

} // namespace
