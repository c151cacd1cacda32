#pragma once

#include <cstdint>

#include "framework/objects/game_object.h"
#include "simulation/oru_sim_controller.h"

// A controller of the tests that may always fire the one gun it is given (set sGun first), for
// shots whose path the test lays itself.
class TsFixedGunShooter final : public OruSimController {
public:
    static KvObject* Create() { return static_cast<KvGameObject*>(new TsFixedGunShooter()); }
    int32_t GetKitItemDataId(int32_t) const override { return sGun; }
    bool CanFireItem(int32_t) const override { return true; }
    static inline int32_t sGun = -1;
};
