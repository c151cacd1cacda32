#pragma once

#include <cstdint>

#include "simulation/oru_sim_controller.h"

class VehicleFile;

// The vehicle interface: what soldiers, scripts and the vehicle AI ask of a vehicle without knowing
// its class. Slots 0 to 34 are the query interface's, answered as the vehicle answers them there;
// its own slots follow:
//   35 GetStatePosition        37 GetVehicleData     39 GetVehicleType
//   36 GetCompanyVehicleIndex  38 GetLowBit
class ISimVehicle : public IOruSimController {
public:
    // Where the vehicle's current state puts it.
    virtual const KvVector3& GetStatePosition() const = 0;
    // The vehicle's index in its company; 0xFFFFFFFF for a vehicle never placed.
    virtual uint32_t GetCompanyVehicleIndex() const = 0;
    // Null only for a vehicle whose record was never found, which stays out of the world.
    virtual const VehicleFile* GetVehicleData() const = 0;
    virtual uint32_t GetLowBit(uint32_t value) const { return value & 1u; }
    // The record's "Type"; -1 without a record.
    virtual int32_t GetVehicleType() const = 0;
    // Whether the controller sits in one of its seats.
    virtual bool IsAboard(const IOruSimController* controller) const {
        (void)controller;
        return false;
    }

protected:
    ~ISimVehicle() = default;
};
