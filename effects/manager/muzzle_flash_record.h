#pragma once

#include <cstdint>
#include <utility>

class KvGeometryObject;
class KvLight;
class KvNode;
class KvRenderRoom;

// One muzzle flash: its model and light under the weapon node and how far through its flicker
// it is. Records come from the effects manager's pool and keep their model and light from flash
// to flash, so a weapon firing all game loads the model once per record.
struct MuzzleFlashRecord {
    MuzzleFlashRecord() = default;
    MuzzleFlashRecord(const MuzzleFlashRecord&) = delete;
    MuzzleFlashRecord& operator=(const MuzzleFlashRecord&) = delete;
    // A moved record hands its model and light over, so they are released once.
    MuzzleFlashRecord(MuzzleFlashRecord&& other) noexcept { *this = std::move(other); }
    MuzzleFlashRecord& operator=(MuzzleFlashRecord&& other) noexcept;
    // Gives the model back to the renderer's cache and deletes the light.
    ~MuzzleFlashRecord();

    uint8_t mPrepared = 0;
    // Not owned: the weapon's node.
    KvNode* mNode = nullptr;
    KvGeometryObject* mModel = nullptr;
    KvLight* mLight = nullptr;
    // Not owned: the room whose walls the flash lights while it shows, null when none.
    KvRenderRoom* mRoom = nullptr;
    float mScale = 0.0f;
    // Seconds a flicker lasts.
    float mPeriod = 0.0f;
    uint32_t mCycles = 0;
    float mElapsed = 0.0f;
    uint8_t mDone = 0;
    uint32_t mCyclesDone = 0;
    MuzzleFlashRecord* mNextFree = nullptr;
};

// How bright a flash is `elapsed` seconds into a cycle of `period` seconds, 0 to 1: one rise and
// fall over the cycle, or over its first tenth of a second when the cycle is longer.
float MuzzleFlashBrightness(float elapsed, float period);
