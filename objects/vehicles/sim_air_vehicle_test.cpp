/*
 * Checks the aircraft through its factory, its flight and turning, its indifference to shots and
 * blasts, and its single target point. Two further tests use a ground vehicle: one compares the
 * answers of the vehicle interface with the object behind it, the other packs and unpacks hit
 * codes. The fixture supplies the clock, the vehicle records and the message log; a test adds a
 * record by file name before it makes a vehicle from it.
 */
#include "objects/vehicles/sim_air_vehicle.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "data/files/explosion_data.h"
#include "objects/object_classes.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"
#include "world/primitives/collision_face.h"

namespace {

class SimAirVehicleTest : public SimVehicleTest {};

TEST_F(SimAirVehicleTest, TheFactoryMakesAnAircraftUnderItsClassId) {
    KvObjectFactory::Creator create = OruObjectClasses::Instance().GetCreator(kClassId_SimAirVehicle);
    ASSERT_NE(create, nullptr);
    std::unique_ptr<KvObject> made(create());
    auto* aircraft = dynamic_cast<SimAirVehicle*>(made.get());
    ASSERT_NE(aircraft, nullptr);
    // The literal pins the number itself, so a changed constant fails here even though the lookup
    // above would still succeed.
    EXPECT_EQ(aircraft->GetClassId(), 70);
}

// The target is 1.0 at a turn rate of 0.5 per second. After 1.9 s the facing is 0.95; at 2.5 s it
// would be 1.25, so it is held at 1.0 and the rate drops to zero. The last frame shows that it
// stays there.
TEST_F(SimAirVehicleTest, ATurningAircraftPassesItsTargetFacingOnceAndThenHoldsIt) {
    mData.Record("helo.vcl", 5);
    SimAirVehicle& helo = Make<SimAirVehicle>("helo.vcl");
    // Driven from another machine: its target facing is the one it was sent.
    helo.SetOwner(4);
    helo.mReceivedState.mFacing = 1.0f;
    helo.mCurrentState.mTurnRate = 0.5f;
    helo.mCurrentState.mVelocity = KvVector3(1.0f, 0.0f, 0.0f);
    // The first update takes its velocity from the received state, so the two have to agree or the
    // aircraft would not fly as set above.
    helo.mReceivedState.mVelocity = helo.mCurrentState.mVelocity;
    // Integration starts from this moment; otherwise the first frame would also cover the time
    // before the test began.
    helo.mCurrentState.mLastUpdateTime = mClock.GetGameTime();
    const float start = mClock.GetGameTime();
    const struct {
        float at;
        float facing;
        float turnRate;
    } frames[] = {
        {1.0f, 0.5f, 0.5f},
        {1.9f, 0.95f, 0.5f},
        // Past the target in this frame: it stops on it.
        {2.5f, 1.0f, 0.0f},
        {3.5f, 1.0f, 0.0f},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.at);
        // Times count from the start, not from the frame before, so the frames last 1.0, 0.9, 0.6
        // and 1.0 s.
        SetTime(start + f.at);
        helo.Update();
        EXPECT_NEAR(helo.mCurrentState.mFacing, f.facing, 1e-4f);
        EXPECT_EQ(helo.mCurrentState.mTurnRate, f.turnRate);
    }
    // It flew along its velocity the whole time, at the height it was given.
    EXPECT_NEAR(helo.mCurrentState.mPosition.x, 5.0f + 3.5f, 1e-3f);
    EXPECT_EQ(helo.mCurrentState.mPosition.z, 0.0f);
    EXPECT_NEAR(helo.GetPosition().x, helo.mCurrentState.mPosition.x, 1e-4f);
}

TEST_F(SimAirVehicleTest, ShotsAndBlastsLeaveItUntouchedAndSayNothing) {
    mData.Record("helo.vcl", 5);
    SimAirVehicle& helo = Make<SimAirVehicle>("helo.vcl");
    const float hitPoints = helo.mHitPoints;
    // Earlier steps may have sent messages, so only the count from here on matters.
    const size_t before = mMessages.Messages().size();
    // Starts above zero so that the check below can see the hit take it away.
    float energy = 500.0f;
    helo.ApplyShotHit(nullptr, 2, 0, 10.0f, helo.GetPosition(), KvVector3(1.0f, 0.0f, 0.0f), KvVector3(),
                      KvVector3(1.0f, 0.0f, 0.0f), energy);
    EXPECT_EQ(energy, 0.0f) << "the bullet stops in it";
    ExplosionData blast;
    helo.ApplyBlastDamage(nullptr, blast, 0, true, false, true, true, nullptr, 1.0f, helo.GetPosition(),
                          KvVector3(0.0f, 0.0f, 1.0f), true);
    EXPECT_EQ(helo.mHitPoints, hitPoints);
    EXPECT_EQ(mMessages.Messages().size(), before);
    EXPECT_FALSE(helo.IsDestroyed());
}

TEST_F(SimAirVehicleTest, ItsOneTargetPointIsItsOwnWhateverIndexIsAsked) {
    mData.Record("helo.vcl", 5);
    SimAirVehicle& helo = Make<SimAirVehicle>("helo.vcl", KvVector3(3.0f, 4.0f, 0.0f));
    ASSERT_EQ(helo.GetPartCount(), 1u);
    // The last index is the largest a uint32_t holds, far beyond the part count of one; no index
    // is refused.
    for (const uint32_t index : {0u, 1u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        const KvVector3 p = helo.GetPartPositionByIndex(index);
        EXPECT_EQ(p.x, 3.0f);
        EXPECT_EQ(p.y, 4.0f);
    }
    // Nines show that a refused seat still overwrites both outputs with zero, so a caller does not
    // go on with old values.
    KvVector3 point(9.0f, 9.0f, 9.0f);
    KvVector3 direction(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(helo.GetSeat(0, point, direction));
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(direction.z, 0.0f);
}

// Every query of the vehicle interface answers as the vehicle does: the base's answer, the
// vehicle's own, or the neutral one.
TEST_F(SimAirVehicleTest, TheVehicleInterfaceAnswersEverySlotAsTheVehicle) {
    mData.Record("jeep.vcl", 0);
    SimGroundVehicle& jeep = Make("jeep.vcl", KvVector3(4.0f, 6.0f, 0.0f));
    SetTime(mClock.GetGameTime() + 0.1f);
    jeep.Update();
    // The cast makes the call through the controller base, and the rows below then use only the
    // interface pointer it returns.
    ISimVehicle* vehicle = static_cast<OruSimController&>(jeep).AsSimVehicle();
    ASSERT_NE(vehicle, nullptr);
    OruSimController& controller = jeep;
    // Each row is a check that runs only when the loop calls it, and its number names the query in
    // a failure. Rows 31 and 38 belong together: for bit 3 TestLowBit is expected false while
    // GetLowBit gives 1, so the two are not interchangeable.
    const struct {
        int slot;
        std::function<bool()> same;
    } slots[] = {
        {0, [&] { return vehicle->GetControllerId() == 50; }},
        {1, [&] { return vehicle->GetHuman() == nullptr; }},
        {2, [&] { return vehicle->AsSimVehicle() == vehicle; }},
        {3, [&] { return vehicle->GetSimController() == static_cast<KvSimController*>(&jeep); }},
        {4, [&] { return vehicle->GetOruSimController() == &controller; }},
        {5, [&] { return vehicle->GetFacingDirection().x == jeep.mCurrentState.mFacingDir.x; }},
        {6, [&] { return vehicle->GetAimDirection().x == jeep.GetAimDirection().x; }},
        {7, [&] { return vehicle->GetControllerName() == KvString("Cargo Truck"); }},
        {8, [&] { return vehicle->GetPosition().y == 6.0f; }},
        {9, [&] { return vehicle->GetSceneNode() == jeep.mSceneNode; }},
        {10, [&] { return vehicle->GetModel() == jeep.mWorldObject; }},
        {11, [&] { return !vehicle->IsDead(); }},
        {12, [&] { return !vehicle->IsWounded(); }},
        {13, [&] { return !vehicle->IsGun(); }},
        {14, [&] { return !vehicle->IsHuman(); }},
        {15, [&] { return vehicle->IsVehicle(); }},
        {16, [&] { return !vehicle->IsDoor(); }},
        {17, [&] { return !vehicle->QueryHumanFlag(); }},
        {18, [&] { return !vehicle->HasTurret(); }},
        {19, [&] { return !vehicle->QueryStateFlag(); }},
        {20, [&] { return vehicle->GetControllerFlag() == controller.GetControllerFlag(); }},
        {21, [&] { return vehicle->IsInSimulation(); }},
        {22, [&] { return vehicle->GetSightPoint().z == jeep.mViewPoint.z; }},
        {23, [&] { return vehicle->GetLevelId() == controller.OruSimController::GetLevelId(); }},
        {24, [&] { return vehicle->GetRoomId() == controller.OruSimController::GetRoomId(); }},
        {25, [&] { return vehicle->GetRoomNumber() == controller.OruSimController::GetRoomNumber(); }},
        {26, [&] { return vehicle->GetCompanyIndex() == 1; }},
        {27, [&] { return vehicle->GetParent() == nullptr; }},
        {28, [&] { return vehicle->GetChild(0) == nullptr; }},
        {29, [&] { return vehicle->GetNext() == nullptr; }},
        {30, [&] { return vehicle->GetPrevious() == nullptr; }},
        {31, [&] { return !vehicle->TestLowBit(3); }},
        {32, [&] { return &vehicle->GetSecondaryName() == &controller.mSecondaryName; }},
        {33, [&] { return vehicle->GetSightFactor3() == 1.0f; }},
        {34, [&] { return vehicle->GetSightFactor1() == 1.0f; }},
        {35, [&] { return &vehicle->GetStatePosition() == &jeep.mCurrentState.mPosition; }},
        {36, [&] { return vehicle->GetCompanyVehicleIndex() == 3; }},
        {37, [&] { return vehicle->GetVehicleData() == mData.mRecords["jeep.vcl"].get(); }},
        {38, [&] { return vehicle->GetLowBit(3) == 1 && vehicle->GetLowBit(2) == 0; }},
        {39, [&] { return vehicle->GetVehicleType() == 0; }},
    };
    for (const auto& s : slots) {
        EXPECT_TRUE(s.same()) << "slot " << s.slot;
    }
    // Out of the world it is no longer in the simulation, and still answers its record.
    jeep.HandleMessage336();
    EXPECT_FALSE(vehicle->IsInSimulation());
    // The record is still the same object, not merely an equal one: the pointers are compared.
    EXPECT_EQ(vehicle->GetVehicleData(), mData.mRecords["jeep.vcl"].get());
    // A vehicle never placed has no company index, and no record gives no type.
    SimGroundVehicle unplaced;
    // The index is unsigned, so having none shows as all bits set; the type is signed and uses -1.
    EXPECT_EQ(unplaced.AsSimVehicle()->GetCompanyVehicleIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(unplaced.AsSimVehicle()->GetVehicleType(), -1);
}

// Packs three values into one code and reads each back, so a value that spilled into its neighbour
// would show up as a wrong answer in another field.
TEST_F(SimAirVehicleTest, AHitCodeKeepsThePartTheMaterialAndTheClassByteApart) {
    KvCollisionGeometry geometry;
    geometry.mMeshes.resize(1);
    geometry.mMeshes[0].mHasMaterial = true;
    // Wider than a byte on purpose: only the low byte of 0x105 fits in the code, so the material
    // reads back as 5.
    geometry.mMeshes[0].mMaterial.mMaterialId = 0x105;
    KvCollisionFace face;
    // The face holds no material of its own; it is found through the owner's mesh at mMeshIndex.
    face.mOwner = &geometry;
    face.mMeshIndex = 0;
    const struct {
        const char* name;
        uint8_t part;
        const KvCollisionFace* face;
        // Wider than the field it goes into: 0x1FF has to come back as 0xFF, with the extra bit
        // dropped.
        uint32_t byte2;
        uint8_t wantPart;
        int32_t wantMaterial;
        uint8_t wantByte2;
    } cases[] = {
        {"part 3, material 5, byte 7", 3, &face, 7, 3, 5, 7},
        {"no face adds no material", 200, nullptr, 0x1FF, 200, 0, 0xFF},
    };
    SimGroundVehicle vehicle;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty code, so nothing is left over from the one before.
        uint32_t code = 0;
        vehicle.PackHitCodeByte(c.part, code);
        vehicle.PackHitCodeMaterial(c.face, code);
        SimVehicle::SetHitCodeByte2(c.byte2, code);
        EXPECT_EQ(vehicle.GetHitCodeByte(code), c.wantPart);
        EXPECT_EQ(vehicle.GetHitCodeMaterial(code), c.wantMaterial);
        EXPECT_EQ(SimVehicle::GetHitCodeByte2(code), c.wantByte2);
        // The top byte stays clear, which also proves that the ninth bit of 0x1FF did not leak
        // upward.
        EXPECT_EQ(code >> 24, 0u);
    }
}

} // namespace
