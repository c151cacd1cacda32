/*
 * Checks what FindUseTarget gives a soldier when the gun near him has no collision shape. The
 * fixture registers a creator for a small soldier and a small gun, and Place has the object
 * manager create each one by class id before putting it in room 0 and in the simulation. The
 * table-driven test places a fresh pair for each case, spoils at most one condition of the search
 * and expects either the gun or null. Controllers have to leave their room and the simulation
 * before the base fixture is torn down, and mPlaced lists those still to be taken out.
 */
#include <gtest/gtest.h>

#include "data/files/actor_file.h"
#include "testsupport/simulation/noise_test_fixture.h"

namespace {

// A soldier who looks and aims along x from where he stands.
class TsUseSoldier final : public OruSimController, public ISimHuman {
public:
    // The scene node is the object's own member, so writing mNode.mPosition moves the controller.
    TsUseSoldier() : OruSimController(KvString("use soldier")) { mSceneNode = &mNode; }

    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    bool IsInSimulation() const override { return true; }
    bool IsDead() const override { return false; }
    int32_t GetCompanyIndex() const override { return 0; }
    KvVector3 GetPosition() override { return GetWorldPosition(); }
    KvVector3 GetEyePoint() const override { return mNode.mPosition + KvVector3(0.0f, 0.0f, 1.6f); }
    bool QueryStateFlag() const override { return false; }
    void SetMotionStyle(uint32_t) override {}
    void SetAttachedLight(bool) override {}
    bool IsStunned() const override { return false; }
    float GetStunFraction() const override { return 0.0f; }
    const ActorFile* GetActorData() const override { return nullptr; }
    bool IsInPlayerLedTeam() const override { return false; }
    KvVector3 GetBrassEjectionPoint() override { return {}; }
    KvVector3 GetBrassEjectionDirection() override { return {}; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    TsPlacedNode mNode;
};

// A mounted gun as a mission places it on a server without its model: no collision of any kind.
class TsUseGun final : public OruSimController {
public:
    TsUseGun() : OruSimController(KvString("use gun")) {
        mSceneNode = &mNode;
        mCollision2DKind = kCollisionNone;
        mCollision3DKind = kCollisionNone;
    }

    bool IsGun() const override { return true; }
    // A null human is refused even while mMannable is set.
    bool CanBeMannedBy(const OruSimController* human) const override { return human && mMannable; }

    TsPlacedNode mNode;
    bool mMannable = true;
};

class UseSearchTest : public TsNoiseTest {
protected:
    static constexpr uint16_t kSoldierClass = 61;
    static constexpr uint16_t kGunClass = 62;

    void SetUp() override {
        TsNoiseTest::SetUp();
        mFactory.Register(kSoldierClass, &UseSearchTest::CreateSoldier);
        mFactory.Register(kGunClass, &UseSearchTest::CreateGun);
    }
    void TearDown() override {
        for (OruSimController* c : mPlaced) {
            c->SetRoom(nullptr);
            mSim->RemoveController(c);
        }
        // The loop above still works through mSim, so the base fixture is torn down last.
        TsNoiseTest::TearDown();
    }
    static KvObject* CreateSoldier() { return static_cast<KvGameObject*>(new TsUseSoldier()); }
    static KvObject* CreateGun() { return static_cast<KvGameObject*>(new TsUseGun()); }
    // classId has to be the id registered for T, since the dynamic_cast gives null for an object
    // of another type.
    template <typename T> T* Place(uint16_t classId, int32_t id, const KvVector3& p) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* c = dynamic_cast<T*>(objects->CreateObjectRecord(classId, id, 0));
        c->mNode.mPosition = p;
        // The position was written straight into the node, past the controller, which therefore
        // has to be told that its transform changed.
        c->MarkTransformDirty();
        c->SetRoom(&mScene->Room(0));
        c->mEyeRoom = &mScene->Room(0);
        mSim->AddController(c);
        mPlaced.push_back(c);
        return c;
    }

    std::vector<OruSimController*> mPlaced;
};

TEST_F(UseSearchTest, AGunWithoutACollisionShapeIsFoundWhenItCanBeMannedAndNear) {
    struct Case {
        const char* name;
        KvVector3 gunAt;
        bool mannable;
        bool removed;
        bool inRoom;
        bool found;
    };
    // The soldier stands at (2, 3, 0) and the search is given 2.0. A gun at x = 3.2 is about 1.3
    // from his feet and 1.63 from his eyes, while one at x = 4.6 is 2.6 away along x alone, so the
    // outcome is the same from either point.
    const Case cases[] = {
        {"within reach", {3.2f, 3.0f, 0.5f}, true, false, true, true},
        {"beyond the use distance", {4.6f, 3.0f, 0.5f}, true, false, true, false},
        {"not to be manned by him", {3.2f, 3.0f, 0.5f}, false, false, true, false},
        {"removed from the world", {3.2f, 3.0f, 0.5f}, true, true, true, false},
        {"out of the simulation", {3.2f, 3.0f, 0.5f}, true, false, false, false},
    };
    // The ids run on across the cases, 10 and 11 for the first pair up to 18 and 19 for the last,
    // so none is used twice.
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* soldier = Place<TsUseSoldier>(kSoldierClass, id++, KvVector3(2.0f, 3.0f, 0.0f));
        auto* gun = Place<TsUseGun>(kGunClass, id++, c.gunAt);
        gun->mMannable = c.mannable;
        // Only the flag changes: the gun keeps its room and stays added to the simulation, so this
        // case rests on mRemoved alone.
        gun->mRemoved = c.removed ? 1 : 0;
        if (!c.inRoom) {
            gun->SetRoom(nullptr);
        }
        IOruSimController* found = mSim->FindUseTarget(soldier, 2.0f);
        EXPECT_EQ(found, c.found ? static_cast<IOruSimController*>(gun) : nullptr);
        // The pair is taken out before the next case, or a gun left from an earlier one could be
        // found in place of the new one.
        for (OruSimController* placed : mPlaced) {
            placed->SetRoom(nullptr);
            mSim->RemoveController(placed);
        }
        mPlaced.clear();
    }
}

} // namespace
