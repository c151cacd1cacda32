/*
 * Checks boarding, leaving and riding by sending a vehicle the messages a client would send and
 * then looking at its seats and at the soldiers. The fixture's model gets named seat and eject
 * points, from which the vehicle loads its seats, and soldiers are registered by id because the
 * handlers look them up that way. Several tests build on the seats filled by earlier messages, so
 * the order of the sends matters. The last test runs the vehicle's own update, where occupants are
 * carried along and missing ones are dropped.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "objects/human/sim_human.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

class VehiclePassengersTest : public SimVehicleTest {
protected:
    // A vehicle at (5, 5, 0) whose seats sit along its left side; eject point 2 lies beyond the
    // room's floor.
    SimVehicle& Seated(int32_t seats) {
        mData.Record("truck.vcl", 3);
        // Relative to the vehicle: with it at (5, 5, 0), seat 0 is at (6, 5.5, 1), eject point 0
        // at (6, 6.5, 0) and eject point 2 at (4, 35, 0).
        const KvVector3 seatPoints[] = {{1.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f}, {-1.0f, 0.5f, 1.0f}};
        const KvVector3 ejectPoints[] = {{1.0f, 1.5f, 0.0f}, {0.0f, 1.5f, 0.0f}, {-1.0f, 30.0f, 0.0f}};
        for (int32_t i = 0; i < seats; ++i) {
            mDisplay.mModel->mHelpers["seat" + std::to_string(i)] = seatPoints[i];
            mDisplay.mModel->mHelpers["eject" + std::to_string(i)] = ejectPoints[i];
        }
        SimVehicle& v = Make<SimVehicle>("truck.vcl");
        v.LoadSeats(mDisplay.mModel.get());
        return v;
    }
    // A soldier of this machine standing beside the vehicle.
    SimHuman& Soldier(int32_t id, const KvVector3& at = KvVector3(5.0f, 6.5f, 0.0f)) {
        // mHumans owns the soldier and mObjects holds a bare pointer for lookup by id. Owner 0
        // matches the default sender in Send, so requests pass the control check unless a test
        // names another slot.
        auto human = std::make_unique<SimHuman>(KvString("rider"));
        human->SetId(id);
        human->SetOwner(0);
        human->mState.mPosition = at;
        mObjects.Add(id, human.get());
        mHumans.push_back(std::move(human));
        return *mHumans.back();
    }
    static void Send(SimVehicle& v, uint16_t id, int32_t human, bool driver, int8_t sender = 0) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(v.GetId());
        message->AddLong(human);
        // Boarding needs a third parameter that says whether he wants to drive; leaving carries
        // only the two ids.
        if (id == kMsgID_EnterVehicle) {
            message->AddBool(driver);
        }
        message->SetSender(sender);
        if (id == kMsgID_EnterVehicle) {
            v.HandleEnterVehicle(message);
        } else {
            v.HandleLeaveVehicle(message);
        }
        message->RemoveRef();
    }
    // Compares pointers, so it shows that the seat holds this very soldier and not just his id; -1
    // means that he is in none.
    static int32_t SeatOf(const SimVehicle& v, const SimHuman& human) {
        for (int32_t i = 0; i < v.mSeats.GetCount(); ++i) {
            if (v.mSeats[i].mOccupied && v.mSeats[i].mOccupant == &human) {
                return i;
            }
        }
        return -1;
    }

    std::vector<std::unique_ptr<SimHuman>> mHumans;
};

TEST_F(VehiclePassengersTest, BoardingTakesTheDriverSeatWhenFreeAndPassengersTheFirstFreeSeatFromOne) {
    SimVehicle& v = Seated(3);
    ASSERT_EQ(v.mSeats.GetCount(), 3);
    const struct {
        const char* what;
        int32_t id;
        bool driver;
        int32_t seat;
    } cases[] = {
        {"a driver takes seat 0", 7, true, 0},     {"a second driver gets nothing", 8, true, -1},
        {"a passenger takes seat 1", 9, false, 1}, {"the next passenger seat 2", 10, false, 2},
        {"no seat left", 11, false, -1},
    };
    for (const auto& c : cases) {
        // Each soldier stands at (5, 6.5, 0), exactly on eject point 1, so distance refuses nobody
        // here. The rows share one vehicle, and each outcome depends on the seats taken before it.
        SimHuman& human = Soldier(c.id);
        Send(v, kMsgID_EnterVehicle, c.id, c.driver);
        EXPECT_EQ(SeatOf(v, human), c.seat) << c.what;
        EXPECT_EQ(human.mInVehicle, c.seat >= 0 ? 1 : 0) << c.what;
        EXPECT_EQ(human.mVehicleId, c.seat >= 0 ? 50 : -1) << c.what;
        EXPECT_EQ(human.mDriverFlag, c.seat == 0 ? 1 : 0) << c.what;
    }
    EXPECT_EQ(v.GetDriver(), mHumans[0].get());
    // Aboard already: a second 449 changes nothing.
    Send(v, kMsgID_EnterVehicle, 9, false);
    EXPECT_EQ(SeatOf(v, *mHumans[2]), 1);
}

TEST_F(VehiclePassengersTest, AOneSeatVehicleTakesADriverAndNoPassenger) {
    SimVehicle& v = Seated(1);
    SimHuman& rider = Soldier(9);
    // The only seat is the driver's. The passenger is turned away while it is free, and the driver
    // then gets it.
    Send(v, kMsgID_EnterVehicle, 9, false);
    EXPECT_EQ(SeatOf(v, rider), -1);
    SimHuman& driver = Soldier(7);
    Send(v, kMsgID_EnterVehicle, 7, true);
    EXPECT_EQ(SeatOf(v, driver), 0);
}

TEST_F(VehiclePassengersTest, OnlyTheSoldiersOwnPlayerBesideTheVehicleBoardsHim) {
    SimVehicle& v = Seated(2);
    // The nearest seat or door is about six units from (1, 1, 0), so only his distance stands in
    // the way.
    SimHuman& far = Soldier(7, KvVector3(1.0f, 1.0f, 0.0f));
    Send(v, kMsgID_EnterVehicle, 7, true);
    EXPECT_EQ(SeatOf(v, far), -1);
    EXPECT_TRUE(
        mLog.Contains("SimVehicle::HandleEnterVehicle: soldier 7 is not beside vehicle 50, he stays out"))
        << mLog.Text();
    SimHuman& other = Soldier(8);
    // Slot 3 is neither his owner, slot 0, nor the server, although he stands close enough to
    // board.
    Send(v, kMsgID_EnterVehicle, 8, true, 3);
    EXPECT_EQ(SeatOf(v, other), -1);
    EXPECT_TRUE(
        mLog.Contains("SimVehicle::HandleEnterVehicle: message 449 for soldier 8 in vehicle 50 from slot "
                      "3, which does not control him, dropped"))
        << mLog.Text();
    // Nobody of that id: nothing.
    Send(v, kMsgID_EnterVehicle, 99, true);
    EXPECT_EQ(v.GetDriver(), nullptr);
}

TEST_F(VehiclePassengersTest, LeavingSeatTwoAboveNoFloorUsesEjectPointZeroAndTheDriverKeepsHisFlag) {
    SimVehicle& v = Seated(3);
    SimHuman& driver = Soldier(7);
    SimHuman& rider = Soldier(8);
    SimHuman& third = Soldier(9);
    Send(v, kMsgID_EnterVehicle, 7, true);
    Send(v, kMsgID_EnterVehicle, 8, false);
    Send(v, kMsgID_EnterVehicle, 9, false);
    ASSERT_EQ(SeatOf(v, third), 2);

    // Eject point 2 has no floor, so the search falls back to point 0 at (6, 6.5, 0). It is lifted
    // to z = 1 for the lookup and brought down to the floor at 0.
    Send(v, kMsgID_LeaveVehicle, 9, false);
    EXPECT_EQ(SeatOf(v, third), -1);
    EXPECT_EQ(third.mInVehicle, 0);
    EXPECT_NEAR(third.mState.mPosition.x, 6.0f, 1e-4f) << "eject point 0";
    EXPECT_NEAR(third.mState.mPosition.y, 6.5f, 1e-4f);
    EXPECT_NEAR(third.mState.mPosition.z, 0.0f, 1e-4f) << "on the floor below";
    EXPECT_EQ(v.mSeats[2].mOccupantId, 0xFFFFFFFFu);

    Send(v, kMsgID_LeaveVehicle, 7, false);
    EXPECT_EQ(v.GetDriver(), nullptr);
    EXPECT_EQ(driver.mInVehicle, 0);
    EXPECT_EQ(driver.mDriverFlag, 1) << "the vehicle never clears it";
    EXPECT_EQ(SeatOf(v, rider), 1);
}

TEST_F(VehiclePassengersTest, OccupantsFollowTheirSeatsAndAMissingOneLeavesItsSeatFree) {
    SimVehicle& v = Seated(2);
    SimHuman& driver = Soldier(7);
    Send(v, kMsgID_EnterVehicle, 7, true);
    // Moved one unit along x, so seat 0 goes from x = 6 to x = 7 and the driver has to go with it.
    v.mCurrentState.mPosition = KvVector3(6.0f, 5.0f, 0.0f);
    mTime.AdvanceMs(100);
    mClock.Update();
    v.Update();
    EXPECT_NEAR(driver.mState.mPosition.x, 7.0f, 1e-4f);

    // After a load the seats hold ids only; one of them names nobody.
    v.mSeats[0].mOccupant = nullptr;
    // Id 77 was never registered, so the lookup finds nobody and the seat must come out free,
    // while id 7 in seat 0 must give the vehicle its driver back.
    v.mSeats[1].mOccupied = 1;
    v.mSeats[1].mOccupantId = 77;
    v.mDriver = nullptr;
    v.mSeatsPending = 1;
    v.Update();
    EXPECT_EQ(v.GetDriver(), &driver);
    EXPECT_EQ(v.mSeats[1].mOccupied, 0);
    EXPECT_EQ(v.GetOccupant(1), nullptr);

    // The driver leaves the game while seated: his seat is free and the vehicle has no driver.
    mObjects.Add(7, nullptr);
    v.Update();
    EXPECT_EQ(v.mSeats[0].mOccupied, 0);
    EXPECT_EQ(v.GetDriver(), nullptr);
    EXPECT_FALSE(v.IsDead());
}

} // namespace
