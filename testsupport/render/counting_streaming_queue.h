#pragma once

#include <cstdint>
#include <vector>

#include "render/renderer/streaming_queue.h"

// A streaming queue whose device is plain counters: textures are numbers from 1 up, memory is the
// budget it is given. Each step can be made to fail, and the surfaces whose device textures were
// released are recorded in order.
class TsCountingStreamingQueue : public KvStreamingQueue {
public:
    explicit TsCountingStreamingQueue(uint32_t budget);
    ~TsCountingStreamingQueue() override;

    bool GetMemory(uint32_t* total, uint32_t* free) const override;
    bool LoadStaging(KvSurface* surface) override;
    bool AllocateDeviceTexture(KvSurface* surface) override;
    bool UploadToDevice(KvSurface* surface) override;
    bool ReleaseStaging(KvSurface* surface) override;
    bool ReleaseDeviceTexture(KvSurface* surface) override;
    KvSurface* FindReusable(KvSurface* surface) override;

    bool mFailStaging = false;
    bool mFailUpload = false;
    uint32_t mUploads = 0;
    uint32_t mStagingLoads = 0;
    uint32_t mAllocations = 0;
    std::vector<KvSurface*> mReleased;

private:
    uint32_t mNextTexture = 1;
};
