#pragma once

#include <cstdint>

#include "simulation/oru_sim_controller.h"

inline constexpr uint16_t kClassId_SimExplosive = 85;

// A placed or thrown explosive device. Stand-in: what the soldier and the simulation ask of it,
// with the answers of a device that never goes off.
class SimExplosive : public OruSimController {
public:
    SimExplosive() : OruSimController(KvString("")) {}

    uint16_t GetClassId() const override { return kClassId_SimExplosive; }
    bool IsExplosive() const override { return true; }
    // Its item data is of type 1 (a placed charge).
    bool IsItemType1() const override { return false; }
    int32_t GetPlacerId() const override { return -1; }
};
