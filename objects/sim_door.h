#pragma once

#include <cstdint>

#include "simulation/oru_sim_controller.h"

inline constexpr uint16_t kClassId_SimDoor = 76;

// A door of the breakable scenery. Stand-in: what the soldier and the simulation ask of it, with
// the answers of a door that stands open and unlocked.
class SimDoor : public OruSimController {
public:
    SimDoor() : OruSimController(KvString("")) {}

    uint16_t GetClassId() const override { return kClassId_SimDoor; }
    bool IsDoor() const override { return true; }

    // The door's flag byte, clear from construction.
    virtual uint8_t GetDoorFlag() const { return mDoorFlag; }
    // The soldier's use of the door: open it when shut, shut it when open.
    virtual void Use(OruSimController* soldier) { (void)soldier; }

protected:
    uint8_t mDoorFlag = 0;
};
