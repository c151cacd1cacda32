#pragma once

#include <cstdint>
#include <memory>

class KvSurface;

// One texture pass of a draw, as the material state turns it into a texture stage.
struct KvTexturePass {
    static constexpr uint32_t kNoValue3 = 0xFFFFFFFFu;

    KvSurface* mSurface = nullptr;
    // 0 to 15; 16 in a record no pass has written.
    uint32_t mOperation = 16;
    // Addressing selector 0 to 3; 4 selects nothing.
    uint32_t mValue1 = 4;
    // Filter selector 0 to 5; 6 selects nothing.
    uint32_t mValue2 = 6;
    // Stage within its device pass, set by the material state.
    uint32_t mPassStage = 0;
    uint32_t mValue3 = kNoValue3;
    uint8_t mNoCombine = 0;
    uint8_t mFlag2 = 1;
    // -1 selects camera-space reflection vectors.
    int32_t mTexCoordIndex = 0;
};

// The texture passes of the draw being prepared. Its block is kept between draws: a count back
// to 0 allocates nothing, and the block grows and shrinks in steps of eight records.
class KvTexturePassList {
public:
    static constexpr uint32_t kGrowthStep = 8;

    KvTexturePassList();

    // Capacity becomes the step times max(1, ceil(n / step)); a new block keeps the first
    // min(count, n) records and fills the rest with new ones. A negative n counts as 0.
    bool SetSize(int32_t n);
    // Appends a record and returns it. Kinds 0 to 7 give operation kind, or kind + 8 with a
    // value3; a higher kind leaves the operation the record held.
    KvTexturePass& AddTexturePass(KvSurface* surface, uint32_t kind, uint32_t value1, uint32_t value2,
                                  uint32_t value3, uint8_t noCombine, uint8_t flag2, int32_t texCoordIndex);

    uint32_t GetCount() const { return mCount; }
    uint32_t GetCapacity() const { return mCapacity; }
    KvTexturePass& operator[](uint32_t i) { return mRecords[i]; }
    const KvTexturePass& operator[](uint32_t i) const { return mRecords[i]; }

    // The material state's bookkeeping of the device pass being set up.
    uint32_t mFirstRecord = 0;
    uint32_t mBoundStages = 0;

private:
    std::unique_ptr<KvTexturePass[]> mRecords;
    uint32_t mCapacity = 0;
    uint32_t mCount = 0;
};
