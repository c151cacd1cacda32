/*
 * Drives a soldier's zoom, sight factors, equipment changes and inventory messages and checks the
 * fields they leave behind. Soldier gives the tests a soldier with id 10, a scoped gun in slot 0
 * and a zoom device in slot 1, while SightTestData serves the matching records through the global
 * data manager. Zoom, inventory-change and kit requests go in as messages for id 10, and Step then
 * lets the view angle and pending slot changes move on.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/kit_item.h"
#include "data/files/projectile_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

// The ids only have to differ from each other and from the 99 used below as an unknown gun.
constexpr uint16_t kSightScopedGun = 5;
constexpr uint16_t kSightZoomDevice = 6;
constexpr uint16_t kSightGrenade = 7;

// A gun whose sights give 2x and 4x, a zoom device and a grenade.
class SightTestData final : public OruDefaultDataMgr {
public:
    // Takes over the global data manager until destruction. Type 0 is the item type the zoom code
    // tests for, so another value would leave the device without zoom.
    SightTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mGun.mZoomLevels[0] = 2.0f;
        mGun.mZoomLevels[1] = 4.0f;
        mGun.mMagazineCapacity = 30;
        mDevice.mType = 0;
    }
    ~SightTestData() { gIOruDataMgr = mPrevious; }
    SightTestData(const SightTestData&) = delete;
    SightTestData& operator=(const SightTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override {
        return id == kSightScopedGun ? const_cast<GunFile*>(&mGun) : nullptr;
    }
    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        return id == kSightZoomDevice ? const_cast<HandHeldItemFile*>(&mDevice) : nullptr;
    }
    ProjectileFile* GetProjectile(uint16_t id) const override {
        return id == kSightGrenade ? const_cast<ProjectileFile*>(&mGrenade) : nullptr;
    }

    GunFile mGun;
    HandHeldItemFile mDevice;
    ProjectileFile mGrenade;

private:
    IOruDataMgr* mPrevious;
};

class SimHumanSightTest : public SimHumanTest {
protected:
    std::unique_ptr<SimHuman> Soldier(bool player = true) {
        HumanCreation creation;
        creation.mPlayer = player;
        auto human = Make(10, 0, creation);
        human->GetInventory()->AddFirearmById(0, kSightScopedGun, 2);
        human->GetInventory()->AddHandHeldItemById(1, kSightZoomDevice, 1);
        human->SelectItem(0);
        return human;
    }
    // Steps until the view angle has reached its target.
    void Settle(SimHuman& human) {
        // The widest change is between 1x and 10x, a half tangent of 1.0 against 0.1. At 1.0 a
        // second that takes 0.9 seconds, so the forty default steps must last at least 22.5
        // milliseconds each.
        for (int i = 0; i < 40; ++i) {
            Step(human);
        }
    }
    // Reads the target, which changes at once; the angle in mDefaultFieldOfView follows over the
    // steps.
    static float Magnification(const SimHuman& human) {
        return SimHuman::MagnificationOf(human.mState.mFieldOfView);
    }
    // The order and types of the parameters must be those HandleInventoryChanged checks for. The
    // caller gets a reference and has to release it after delivery.
    KvGameMessage* InventoryChange(int8_t slot, uint16_t classId, uint16_t dataId, uint32_t count) {
        KvGameMessage* change = KvGameMessage::Create(kMsgID_SetInventorySlot);
        change->AddLong(10);
        change->AddChar(slot);
        change->AddUShort(classId);
        change->AddUShort(dataId);
        change->AddULong(count);
        return change;
    }

    SightTestData mData;
    HumanTestSimView mView;
};

TEST_F(SimHumanSightTest, ZoomInAndOutStepThroughTheSightsAndTheZoomDeviceAndWrap) {
    struct Case {
        const char* what;
        int8_t slot;
        bool in;
        std::vector<float> magnifications;
    };
    // From 1x the sights step in to 2x and 4x, then wrap to 2x as no level is higher. Stepping out
    // from 1x finds no lower level and starts with the last, 4x. The device passes 1x on its way
    // round; the sights do not.
    const Case cases[] = {
        {"sights in", 0, true, {2.0f, 4.0f, 2.0f}},
        {"sights out", 0, false, {4.0f, 2.0f, 4.0f}},
        {"device in", 1, true, {2.5f, 5.0f, 10.0f, 1.0f}},
        {"device out", 1, false, {10.0f, 5.0f, 2.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        auto human = Soldier();
        human->SelectItem(c.slot);
        for (float expected : c.magnifications) {
            Key(10, c.in ? kMsgID_WeaponZoomIn : kMsgID_WeaponZoomOut, true);
            EXPECT_NEAR(Magnification(*human), expected, 1e-3f) << c.what;
            EXPECT_EQ(human->mZoomed, expected != 1.0f ? 1 : 0) << c.what;
            // Needed between presses: the next sight level is chosen from the current angle, so
            // without these steps a second press would choose 2x again.
            Settle(*human);
            EXPECT_NEAR(SimHuman::MagnificationOf(human->mState.mDefaultFieldOfView), expected, 1e-3f)
                << c.what;
        }
    }
}

TEST_F(SimHumanSightTest, TheViewAngleMovesGraduallyWhileZoomedReportsTheTarget) {
    auto human = Soldier();
    Key(10, kMsgID_WeaponZoomIn, true);
    EXPECT_EQ(human->mZoomed, 1);
    // Only the target has changed so far; the angle itself waits for a step.
    EXPECT_EQ(human->mState.mDefaultFieldOfView, SimHuman::kDefaultViewAngle);
    // tan(angle / 2) falls from 1.0 to 0.5 at 1.0 a second.
    Step(*human, 100);
    EXPECT_NEAR(std::tan(human->mState.mDefaultFieldOfView / 2.0f), 0.9f, 1e-4f);
    // Five steps of 100 milliseconds make up the half second to 2x, and a sixth must not run past
    // it.
    for (int i = 0; i < 4; ++i) {
        Step(*human, 100);
    }
    EXPECT_NEAR(SimHuman::MagnificationOf(human->mState.mDefaultFieldOfView), 2.0f, 1e-3f);
    Step(*human, 100);
    EXPECT_NEAR(SimHuman::MagnificationOf(human->mState.mDefaultFieldOfView), 2.0f, 1e-3f) << "and stays";

    // With the slot in hand empty, a zoom request goes back to the default angle instead of being
    // ignored.
    human->GetInventory()->DeleteItem(0);
    Key(10, kMsgID_WeaponZoomIn, true);
    EXPECT_EQ(human->mState.mFieldOfView, SimHuman::kDefaultViewAngle) << "nothing in hand";
    EXPECT_EQ(human->mZoomed, 0);
}

TEST_F(SimHumanSightTest, AnalogZoomMovesByOneUpToTheSightsHighestAndDownToOne) {
    auto human = Soldier();
    const auto analog = [&](uint16_t id, bool pressed) {
        KvGameMessage* zoom = KvGameMessage::Create(id);
        zoom->AddLong(10);
        zoom->AddBool(pressed);
        mObjects.Deliver(zoom);
        zoom->RemoveRef();
        Settle(*human);
        return Magnification(*human);
    };
    EXPECT_NEAR(analog(kMsgID_AnalogZoomIn, true), 2.0f, 1e-3f);
    EXPECT_NEAR(analog(kMsgID_AnalogZoomIn, false), 2.0f, 1e-3f) << "a release does nothing";
    EXPECT_NEAR(analog(kMsgID_AnalogZoomIn, true), 3.0f, 1e-3f);
    EXPECT_NEAR(analog(kMsgID_AnalogZoomIn, true), 4.0f, 1e-3f);
    EXPECT_NEAR(analog(kMsgID_AnalogZoomIn, true), 4.0f, 1e-3f) << "the highest";
    EXPECT_EQ(human->mZoomed, 0) << "analog zoom leaves the flag";
    // From 4x this goes to 3x, 2x and 1x, and the fourth request is held at 1x.
    for (int i = 0; i < 4; ++i) {
        analog(kMsgID_AnalogZoomOut, true);
    }
    EXPECT_NEAR(Magnification(*human), 1.0f, 1e-3f);
    // The device's own level is still 0, since zooming the gun does not touch it, so the first
    // request gives 2.5x and not a step of 1.
    human->SelectItem(1);
    EXPECT_NEAR(analog(kMsgID_AnalogZoomIn, true), 2.5f, 1e-3f);
    analog(kMsgID_AnalogZoomIn, true);
    analog(kMsgID_AnalogZoomIn, true);
    EXPECT_NEAR(analog(kMsgID_AnalogZoomIn, true), 10.0f, 1e-3f) << "the device's top stays";
    EXPECT_NEAR(analog(kMsgID_AnalogZoomOut, true), 5.0f, 1e-3f);
}

TEST_F(SimHumanSightTest, TheSightFactorsFollowPostureMovementStealthAlertAndZoom) {
    auto human = Soldier();
    struct Motion {
        const char* what;
        int32_t posture;
        uint16_t input;
        float stealth;
        float factor;
    };
    // Moving rows are movement * posture * stealth term, the last being 1.5, 1.0 and 0.5 for
    // ratings 0, 4 and 8. Walking back crouched at rating 8 is 1.25 * 0.8 * 0.5 = 0.5. The still
    // rows are the posture factor alone.
    const Motion motions[] = {
        {"standing still", 0, 0, 0.0f, 1.0f},
        {"crouched still", 1, 0, 0.0f, 0.8f},
        {"seated still", 3, 0, 0.0f, 0.8f},
        {"prone still", 2, 0, 0.0f, 0.5f},
        {"running, stealth 8", 0, SimHuman::kInputRun | SimHuman::kInputForward, 8.0f, 0.8f},
        {"running, stealth 0", 0, SimHuman::kInputRun | SimHuman::kInputForward, 0.0f, 2.4f},
        {"shuffling, stealth 4", 0, SimHuman::kInputShuffle | SimHuman::kInputSidestepLeft, 4.0f, 1.1f},
        {"walking back crouched, stealth 8", 1, SimHuman::kInputBackward, 8.0f, 0.5f},
    };
    for (const Motion& m : motions) {
        human->mState.mActionFlags = m.input;
        mView.mStealth = m.stealth;
        EXPECT_NEAR(human->GetMotionSightFactor(m.posture), m.factor, 1e-5f) << m.what;
    }
    struct Zoom {
        int32_t alert;
        float magnification;
        float speed;
        float factor;
    };
    // Speed 1.0 is not above the threshold, so alert level 1 keeps its full 0.7. Speeds 8 and 12
    // both fall to the floor of 0.2: 0.5 * 0.2 = 0.1 and 0.9 * 0.2 = 0.18.
    const Zoom zooms[] = {
        {0, 4.0f, 0.0f, 0.0f}, {3, 1.0f, 0.0f, 1.0f}, {3, 2.0f, 4.0f, 1.5f},
        {1, 1.0f, 1.0f, 0.7f}, {4, 1.0f, 8.0f, 0.1f}, {2, 1.0f, 12.0f, 0.18f},
    };
    for (const Zoom& z : zooms) {
        EXPECT_NEAR(SimHuman::GetZoomSightFactor(z.alert, z.magnification, z.speed), z.factor, 1e-5f)
            << z.alert << " " << z.magnification << " " << z.speed;
    }

    // The last checks go through a step, to show that the update takes posture, alert level and
    // magnification from the soldier itself.
    human->mState.mActionFlags = 0;
    human->GetMotion().SetPosture(2);
    human->mAlertLevel = 3;
    Step(*human);
    EXPECT_NEAR(human->GetSightFactor1(), 0.5f, 1e-5f);
    EXPECT_NEAR(human->mSightRangeFactor, 0.25f, 1e-5f);
    EXPECT_NEAR(human->GetSightFactor3(), 1.0f, 1e-5f);
}

TEST_F(SimHumanSightTest, AnEquipmentChangePlaysItsSoundOnceAndCompletesInTheNextStep) {
    auto human = Soldier();
    human->GetInventory()->AddFirearmById(2, kSightScopedGun, 1);
    // The first request marks slot 2 and plays the sound, the second finds the mark already set,
    // and the third is refused because slot 3 is empty.
    Key(10, kMsgID_SelectItem2, true);
    Key(10, kMsgID_SelectItem2, true);
    Key(10, kMsgID_SelectItem3, true);
    ASSERT_EQ(mSound.mPlayedAt.size(), 1u);
    EXPECT_EQ(mSound.mPlayedAt[0].mFile, "qz_equipchg.wav");
    EXPECT_NEAR(mSound.mPlayedAt[0].mPosition.z, human->GetPosition().z + 0.75f, 1e-5f);
    EXPECT_EQ(mSound.mPlayedAt[0].mRoomId, 0xFFFF);
    EXPECT_NEAR(mSound.mPlayedAt[0].mDelay, 0.6f, 1e-6f);
    Step(*human);
    EXPECT_EQ(human->GetCurrentSlot(), 2);
    Key(10, kMsgID_SelectItem2, true);
    Key(10, kMsgID_SelectItem3, true);
    EXPECT_EQ(mSound.mPlayedAt.size(), 1u) << "the slot in hand, and an empty one";

    Key(10, kMsgID_SelectNextItem, true);
    Step(*human);
    EXPECT_EQ(human->GetCurrentSlot(), 0) << "3 is empty: the next is 0";
    EXPECT_EQ(mSound.mPlayedAt.size(), 2u);
}

TEST_F(SimHumanSightTest, AnInventoryChangeForTheSlotInHandStopsTheBurstAndSelectsSlotZero) {
    auto human = Soldier();
    human->SelectItem(1);
    // Set directly to stand for a running burst; the handler only looks at whether it is non-zero.
    human->mState.mWeaponByte = 1;
    KvGameMessage* change = InventoryChange(1, kClassId_KitFirearm, kSightScopedGun, 3);
    EXPECT_TRUE(mObjects.Deliver(change));
    change->RemoveRef();
    EXPECT_EQ(human->mState.mWeaponByte, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_EndFiring), 1u);
    EXPECT_EQ(human->GetCurrentSlot(), 0);
    ASSERT_TRUE(human->GetInventory()->IsFirearm(1));
    EXPECT_EQ(human->GetInventory()->GetMagazineCount(1), 3);

    struct Kind {
        uint16_t classId;
        uint16_t dataId;
        bool filled;
    };
    // The rows share slot 3 and depend on their order: the device replaces the grenade, and
    // kClassId_KitItem then empties the slot, so its null result shows a removal. Its data id 1 is
    // not looked up.
    const Kind kinds[] = {{kClassId_KitThrownItem, kSightGrenade, true},
                          {kClassId_KitHandHeldItem, kSightZoomDevice, true},
                          {kClassId_KitItem, 1, false}};
    for (const Kind& k : kinds) {
        KvGameMessage* kind = InventoryChange(3, k.classId, k.dataId, 2);
        mObjects.Deliver(kind);
        kind->RemoveRef();
        KitItem* item = human->GetInventory()->GetItem(3);
        EXPECT_EQ(item != nullptr, k.filled) << k.classId;
        if (item) {
            EXPECT_EQ(item->GetClassId(), k.classId);
            EXPECT_EQ(item->GetItemId(), k.dataId);
        }
    }
}

TEST_F(SimHumanSightTest, InventoryChangesOutOfRangeOrFromAStrangerAreDropped) {
    auto human = Soldier();
    struct Case {
        const char* what;
        int8_t slot;
        uint16_t classId;
        uint16_t dataId;
        bool network;
        int8_t sender;
        bool applied;
    };
    // The sender counts only in the rows marked as network: 5 is refused and 0 passes as the
    // owner. Slot -1 is accepted as no slot, so that row logs nothing and yet leaves slot 2 empty.
    const Case cases[] = {
        {"slot 5", 5, kClassId_KitFirearm, kSightScopedGun, false, 0, false},
        {"slot -2", -2, kClassId_KitFirearm, kSightScopedGun, false, 0, false},
        {"class 70", 2, 70, kSightScopedGun, false, 0, false},
        {"no such gun", 2, kClassId_KitFirearm, 99, false, 0, false},
        {"a stranger's", 2, kClassId_KitFirearm, kSightScopedGun, true, 5, false},
        {"the owner's", 2, kClassId_KitFirearm, kSightScopedGun, true, 0, true},
        {"slot 255", -1, kClassId_KitFirearm, kSightScopedGun, false, 0, true},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so that an item found in slot 2 comes from this row's message.
        human->GetInventory()->DeleteItem(2);
        KvGameMessage* change = InventoryChange(c.slot, c.classId, c.dataId, 1);
        if (c.network) {
            change->SetFromNetwork(true);
            change->SetSender(c.sender);
        }
        mLog.Clear();
        mObjects.Deliver(change);
        change->RemoveRef();
        EXPECT_EQ(human->GetInventory()->GetItem(2) != nullptr, c.applied && c.slot == 2) << c.what;
        EXPECT_EQ(mLog.Contains("SimHuman::HandleInventoryChanged: game object id 10"), !c.applied) << c.what;
    }
}

TEST_F(SimHumanSightTest, AKitNameThatIsNoBareKitFileNameLoadsTheDefaultKit) {
    auto human = Soldier();
    // One name climbs out of its folder, one is a full path and one has another extension. Only
    // the log line is checked, not what the inventory holds afterwards.
    for (const char* name : {"..\\..\\secret.kit", "c:/kits/a.kit", "rifleman.xml"}) {
        mLog.Clear();
        KvGameMessage* kit = KvGameMessage::Create(kMsgID_SetKitFile);
        kit->AddLong(10);
        kit->AddStr(name);
        mObjects.Deliver(kit);
        kit->RemoveRef();
        EXPECT_TRUE(
            mLog.Contains("SimHuman::HandleLoadKit: game object id 10 was sent a name that is no bare kit "
                          "file name, loading \"default.kit\""))
            << name << ": " << mLog.Text();
    }
}

} // namespace
