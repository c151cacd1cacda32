#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "render/renderer/draw_device.h"

class KvLight;

// Turns scene lights into the device's eight light slots and its one ambient colour. It keeps a
// private copy (an entry) of every scene light ever switched on, keyed by the light's id and
// refreshed whenever the light's change counter moved; entries are pooled in blocks and found
// through a small hash table, so switching lights per subtree allocates nothing after the first
// frame. An entry's state persists between frames: every switch-on needs its switch-off.
class KvLightMgr {
public:
    static constexpr uint32_t kBucketCount = 53;
    static constexpr uint32_t kBlockSize = 16;
    static constexpr uint32_t kSlotCount = KvDeviceLight::kSlotCount;

    KvLightMgr();
    ~KvLightMgr();
    KvLightMgr(const KvLightMgr&) = delete;
    KvLightMgr& operator=(const KvLightMgr&) = delete;

    // The device that takes the slots (null for none); the vertex colour becomes the material.
    void SetDevice(IKvDrawDevice* device);
    // The camera's one entry point. With all eight slots taken, another non-ambient light stays
    // off (it lights nothing).
    void SetLightEnabled(const KvLight& light, bool on);
    // Around a room drawn in its own frame: the switched-on lights moved into it, and back.
    void TransformLightsToObject(const KvVector3& origin, const KvMatrix33& rotation);
    void RestoreWorldLights();

    KvLight* FindEntry(uint32_t id);
    KvLight* FindOrCreateEntry(uint32_t id);

    int32_t GetAmbientCount() const { return mAmbientCount; }
    const KvColor& GetAmbientSum() const { return mAmbientSum; }
    uint32_t GetEnabledCount() const { return mEnabledCount; }
    const KvLight* GetEnabledHead() const { return mEnabledHead; }
    const KvDeviceLight& GetDeviceLight(uint32_t slot) const { return mDeviceLights[slot % kSlotCount]; }
    bool IsSlotUsed(uint32_t slot) const { return slot < kSlotCount && mSlotUsed[slot]; }

    // The ambient sum as the device takes it: each channel clamped to 0 to 1, times 255 and
    // rounded, packed A, R, G, B from the high byte down.
    static uint32_t PackAmbient(const KvColor& color);

private:
    KvLight* AllocateEntry();
    void AddEntry(KvLight* entry);
    bool EnableEntry(KvLight* entry);
    void DisableEntry(KvLight* entry);
    void SetDeviceLight(KvLight* entry, bool objectSpace);
    void SendAmbient();

    IKvDrawDevice* mDevice = nullptr;
    int32_t mAmbientCount = 0;
    KvColor mAmbientSum{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t mEnabledCount = 0;
    KvLight* mEnabledHead = nullptr;
    KvLight* mFreeList = nullptr;
    KvLight* mLastFound = nullptr;
    KvLight* mBuckets[kBucketCount] = {};
    std::vector<std::unique_ptr<KvLight[]>> mBlocks;
    KvDeviceLight mDeviceLights[kSlotCount];
    uint8_t mSlotUsed[kSlotCount] = {};
};
