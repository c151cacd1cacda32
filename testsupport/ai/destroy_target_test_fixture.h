#pragma once

// The destroy-target orders' tests: Alpha Team of the armed fixture, where gun 2 is an
// anti-armour weapon (motion type 5), and a named target the real simulation manager lists,
// standing where a test puts it until it is destroyed.

#include <cfloat>

#include "foundation/strings/string.h"
#include "testsupport/ai/ai_armed_test_fixture.h"

class AITestNamedTarget final : public OruSimController {
public:
    explicit AITestNamedTarget(const char* name) : OruSimController(KvString(name)) {}
    bool IsVehicle() const override { return true; }
    bool IsDead() const override { return mDestroyed; }
    KvVector3 GetPosition() override { return mAt; }

    KvVector3 mAt;
    bool mDestroyed = false;
};

class AIDestroyTargetTest : public AIArmedTest {
protected:
    static constexpr uint16_t kAntiArmour = 2;

    void SetUp() override {
        AIArmedTest::SetUp();
        mArmedData.mGuns[kAntiArmour].mWeaponMotionType = 5;
        mTarget.SetId(60);
        mObjects.Add(60, &mTarget);
        // Its start-up makes the table of controllers by name; the scene is the fixture's.
        mAwareness.mSim->Startup();
        mAwareness.ListOf(&mTarget);
    }
    void TearDown() override {
        mObjects.Add(60, nullptr);
        AIArmedTest::TearDown();
    }
    // A member whose slot 0 holds the weapon, or nothing at all.
    AISoldier* AddCarrier(const KvVector3& at, uint16_t gun) {
        AISoldier* soldier = AddArmedMember(at, gun);
        return soldier;
    }

    // Outlives the awareness, which lets it go.
    AITestNamedTarget mTarget{"enemy_truck"};
    AITestAwareness mAwareness;
};
