#pragma once

#include <cstdint>
#include <vector>

#include "effects/catalogue/light_instance.h"

// What a projectile light class is made from, the class index aside.
struct ProjectileLightArgs {
    KvVector3 mStart;
    KvVector3 mEnd;
    IKvNode* mStartOwner = nullptr;
    IKvNode* mEndOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    // Three words the light does not use, then width, height, near and far distance, delay and
    // speed.
    float mValues[9] = {};
};

// Instance type 11: a projected light that travels from its start to its end point in its travel
// period, again and again while it lives. Classes 3 and 4 are their makers' projectors: never
// saved, off the live list, placed and drawn by the maker.
class ProjectileLightInstance : public ProjectedLightInstance {
public:
    static constexpr uint32_t kType = 11;
    static constexpr size_t kRecordBytesAfterProjector = 176;
    // The least a record holds after its header: the projector with an empty name, then the rest.
    static constexpr size_t kFieldBytes = 133 + kRecordBytesAfterProjector;

    ProjectileLightInstance() { mType = kType; }
    ~ProjectileLightInstance() override;
    ProjectileLightInstance(ProjectileLightInstance&&);
    ProjectileLightInstance& operator=(ProjectileLightInstance&&);

    // Fills a fresh instance; the class sets the projector, the timing and the frames after.
    void Begin(EffectManager& manager, const ProjectileLightArgs& args);
    // The travel period from the points where they stand now, at the instance's speed.
    void SetTravelFromDistance();
    void Restore(EffectManager& manager, const EffectClassAnimation& animation);

    void Update(float timeMs, KvCamera* camera);
    void Draw(KvCamera* camera);
    void DetachObject(KvNode* node) override;
    void SetRelatedObject(KvRenderRoom* room) override;
    void WriteFields(KvBinaryWriter& out) const;
    void ReadFields(KvBinaryReader& in);
    void Clear();
    void Place(float timeMs);

    static void ReleaseDeviceBuffersAll();
    static KvDeviceBinding sDeviceBinding;
    static std::vector<ProjectedLightInstance*> sDeviceBufferList;

    float mTravelPeriod = 0.0f;
    uint32_t mReservedA[2] = {0, 0};
    float mDelay = 0.0f;
    uint8_t mLooping = 0;
    float mFramePeriod = 0.0f;
    uint32_t mReservedB[2] = {0, 0};
    float mStartTime = -1.0f;
    float mAge = -1.0f;
    float mSpeed = 1.0f;
    // Set by its owner's start: not saved, nothing else reads it.
    uint8_t mStarted = 0;

    ProjectileLightInstance* mNextFree = nullptr;
};
