#pragma once

#include <cstdint>
#include <vector>

#include "render/renderer/streaming_queue.h"

// The streaming queue on the OpenGL device: a device texture is a GL texture filled from the
// staging copy, level by level. GL tells nothing of free texture memory, so the budget is a
// setting.
class KvGLStreamingQueue : public KvStreamingQueue {
public:
    static constexpr uint32_t kDefaultBudget = 64u << 20;

    explicit KvGLStreamingQueue(uint32_t budget = kDefaultBudget);
    ~KvGLStreamingQueue() override;

    bool GetMemory(uint32_t* total, uint32_t* free) const override;
    // Makes the staging copy and writes the images into it.
    bool LoadStaging(KvSurface* surface) override;
    bool AllocateDeviceTexture(KvSurface* surface) override;
    bool UploadToDevice(KvSurface* surface) override;
    bool ReleaseStaging(KvSurface* surface) override;
    bool ReleaseDeviceTexture(KvSurface* surface) override;
    KvSurface* FindReusable(KvSurface* surface) override;

private:
    bool MakeTargetStaging(KvSurface* surface);
    void ReleaseTargetStaging(KvSurface* surface);

    // The render targets whose staging copies live in this queue's context: they go with it.
    std::vector<KvSurface*> mTargets;
};
