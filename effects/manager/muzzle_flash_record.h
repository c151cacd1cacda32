#pragma once

#include <cstdint>

class KvLight;
class KvNode;
class KvTransformObject;

// One muzzle flash: its model and light under the weapon node and how far through its flicker
// it is. Records come from the effects manager's pool and keep their model and light from flash
// to flash.
struct MuzzleFlashRecord {
    uint8_t mPrepared = 0;
    // Not owned: the weapon's node.
    KvNode* mNode = nullptr;
    KvTransformObject* mModel = nullptr;
    KvLight* mLight = nullptr;
    float mScale = 0.0f;
    // Seconds a flicker lasts.
    float mPeriod = 0.0f;
    uint32_t mCycles = 0;
    float mElapsed = 0.0f;
    uint8_t mDone = 0;
    uint32_t mCyclesDone = 0;
    MuzzleFlashRecord* mNextFree = nullptr;
};
