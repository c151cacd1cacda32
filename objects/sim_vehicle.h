#pragma once

#include <cstdint>

#include "simulation/oru_sim_controller.h"

inline constexpr uint16_t kClassId_SimVehicle = 67;

// The base of the air and ground vehicles. Stand-in: what the soldier asks of it, with the
// answers of a vehicle without seats. A stream builds a plain controller under its class id.
class SimVehicle : public OruSimController {
public:
    SimVehicle() : OruSimController(KvString("")) {}

    uint16_t GetClassId() const override { return kClassId_SimVehicle; }
    bool IsVehicle() const override { return true; }

    virtual int32_t GetSeatCount() const { return 0; }
    // The seat's point and direction, and where its occupant gets out; false for no such seat.
    virtual bool GetSeat(int32_t seat, KvVector3& point, KvVector3& direction) const {
        (void)seat, (void)point, (void)direction;
        return false;
    }
    virtual bool GetEjectPoint(int32_t seat, KvVector3& point, KvVector3& direction) const {
        (void)seat, (void)point, (void)direction;
        return false;
    }
    virtual OruSimController* GetOccupant(int32_t seat) const {
        (void)seat;
        return nullptr;
    }
    virtual OruSimController* GetDriver() const { return nullptr; }
    // A shot struck one of its occupants.
    virtual void SetOccupantShot() {}
};
