#pragma once

#include <cstdint>
#include <memory>

#include "render/images/color.h"

class KvCamera;
class KvModelCache;
class PlatWindow;

// The device-independent renderer that every drawing subsystem reaches through gKvRenderer: the
// frame statistics by geometry category, the statistics-page switches, the texture and system
// memory per category and the parts it owns. The device derives from it.
class KvRenderer {
public:
    // Counters of frameCounters; 6 to 8 are not counted.
    enum Counter : uint32_t {
        kModelsDrawn = 0,
        kMeshesDrawn = 1,
        kModelsCulled = 2,
        kMeshesCulled = 3,
        kPrimitivesDrawn = 4,
        kVerticesDrawn = 5,
        kTrianglesDrawn = 9,
        kLinesDrawn = 10,
        kPointsDrawn = 11,
        kScreenTrianglesDrawn = 12,
        kScreenLinesDrawn = 13,
        kRooms = 14,
        kPortals = 15,
        kLights = 16,
        kProjectedLights = 17,
        kCharacters = 18,
        kActors = 19,
        kAnimations = 20,
        kCounterCount = 21,
    };
    static constexpr uint32_t kCategoryCount = 4;

    KvRenderer();
    virtual ~KvRenderer();
    KvRenderer(const KvRenderer&) = delete;
    KvRenderer& operator=(const KvRenderer&) = delete;

    virtual bool Create(PlatWindow* window, uint32_t deviceFlags) = 0;
    virtual void Destroy() = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual bool BeginFrame();
    virtual bool BeginScene() { return true; }
    virtual bool CheckFrame() { return true; }
    virtual bool EndFrame(KvCamera* camera, bool present);
    // Depth to 1.0, and the colour to clearColor when clearColorTarget is set.
    virtual bool Clear(uint32_t ignored) = 0;

    void ToggleShowTotalStats() { Flip(mShowTotalStats); }
    void ToggleShowLevelStats() { Flip(mShowLevelStats); }
    void ToggleShowActorCharacterStats() { Flip(mShowActorCharacterStats); }
    void ToggleShowInterfaceStats() { Flip(mShowInterfaceStats); }
    void ToggleShowEffectsStats() { Flip(mShowEffectsStats); }
    void ToggleShowSystemMemoryStats() { Flip(mShowSystemMemoryStats); }
    void ToggleShowTextureMemoryStats() { Flip(mShowTextureMemoryStats); }
    void ToggleShowSceneStats() { Flip(mShowSceneStats); }

    // A category outside 0 to 3 changes nothing and reads 0.
    void AddTextureMemory(int32_t category, uint32_t bytes);
    void SubtractTextureMemory(int32_t category, uint32_t bytes);
    uint32_t GetTextureMemory(int32_t category) const;
    void AddCategoryCount(int32_t category, uint32_t bytes);
    void SubtractCategoryCount(int32_t category, uint32_t bytes);
    uint32_t GetCategoryCount(int32_t category) const;
    // Adds to the total of a counter and to its row of the category.
    void Count(Counter counter, int32_t category, uint32_t amount);
    void ZeroFrameCounters();

    KvModelCache* GetModelCache() const { return mModelCache.get(); }

    uint8_t mFillModeOverride = 0;
    uint8_t mFogOverride = 0;
    uint8_t mClearColorTarget = 1;
    // ARGB.
    uint32_t mClearColor = 0;
    uint8_t mShowFrameRate = 1;
    uint32_t mFrameCounter = 0;
    uint8_t mShowPerfCounters = 0;
    uint8_t mShowTotalStats = 0;
    uint8_t mShowLevelStats = 0;
    uint8_t mShowActorCharacterStats = 0;
    uint8_t mShowInterfaceStats = 0;
    uint8_t mShowEffectsStats = 0;
    uint8_t mShowSystemMemoryStats = 0;
    uint8_t mShowTextureMemoryStats = 0;
    uint8_t mShowSceneStats = 0;
    uint32_t mStatsPageMask = 0;
    uint32_t mFrameTotals[kCounterCount] = {};
    uint32_t mFrameCategoryCounters[kCounterCount][kCategoryCount] = {};
    int32_t mCurrentCategory = 0;
    uint8_t mAltStatsLayout = 0;
    uint8_t mStatsOption = 1;
    uint8_t mCompressTextures = 1;
    KvColor mAmbient{0.0f, 0.0f, 0.0f, 1.0f};

private:
    void Flip(uint8_t& toggle);
    void RebuildStatsPageMask();
    // The memory arrays hold level, actor/character, interface, effects: categories 2 and 3 swap.
    static int32_t MemorySlot(int32_t category);

    uint32_t mTextureMemory[kCategoryCount] = {};
    uint32_t mSystemMemory[kCategoryCount] = {};
    std::unique_ptr<KvModelCache> mModelCache;
};

// Null until the display manager makes the renderer.
extern KvRenderer* gKvRenderer;
