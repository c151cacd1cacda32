#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/images/color.h"
#include "render/layers/render_layer.h"

class IKvDrawDevice;
class KvCamera;
class KvColorMesh;
class KvEffectMesh;
class KvFogState;
class KvLayerRegistry;
class KvLightMgr;
class KvLineList;
class KvMaterialState;
class KvModelCache;
class KvPointList;
class KvPrimitiveDrawer;
class KvRect;
class KvRenderStateApplier;
class KvSubMesh;
class KvSurface;
class KvTextureMgr;
class KvViewState;
struct KvMatrix44;
struct KvMaterialColors;
struct KvVector3;
class PlatWindow;
struct PlatEvent;

// A copy of a frame's pixels, the top row first, each row `mPitch` bytes.
struct KvFramePixels {
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mPitch = 0;
    std::vector<uint8_t> mPixels;
};

// Two pictures over one rectangle of the display, in pixels from the top left: the first at
// `mFirstAlpha` over what is drawn there and the second at `mSecondAlpha` over that, each as a
// blended quad tinted by that alpha (alphas in 255ths, as a vertex colour holds them). Both are
// read point-sampled and wrapped over the texture rectangle from (0, 0) to (mTextureRight,
// mTextureBottom). A null second picture shows the first alone.
struct KvCrossFadeQuad {
    KvSurface* mFirst = nullptr;
    KvSurface* mSecond = nullptr;
    uint8_t mFirstAlpha = 255;
    uint8_t mSecondAlpha = 0;
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mRight = 0.0f;
    float mBottom = 0.0f;
    float mTextureRight = 1.0f;
    float mTextureBottom = 1.0f;
};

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
    // The picture's brightness curve, 0.5 the neutral one; a device without one keeps the value
    // and changes nothing.
    virtual void SetGamma(float gamma) { (void)gamma; }
    // What happened to the window the renderer draws in; *handled is false when the game goes on
    // with the event. True.
    virtual bool HandleWindowMessage(bool* handled, int32_t* result, const PlatEvent& event);
    // 1 for a 32-bit frame, 2 for a 16-bit one; 0 for a renderer without a frame.
    virtual uint32_t GetColorDepthCode() const { return 0; }
    // Whether the device draws point sprites (IKvDrawDevice::SetPointSprites).
    virtual bool SupportsPointSprites() const { return false; }
    // The back buffer, or what the last present showed, as 16-bit R5G6B5 or 32-bit X8R8G8B8
    // pixels (blue, green, red, unused in memory); false, with the reason, without a frame.
    virtual bool CopyFrame(bool presented, bool sixteenBit, KvFramePixels& frame, std::string* error) const;
    // The cross-fade drawn in one pass, which costs the fill of one quad instead of two; false
    // when this renderer has no such pass, and the caller draws the quads.
    virtual bool DrawCrossFade(const KvCrossFadeQuad& quad) {
        (void)quad;
        return false;
    }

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
    KvViewState* GetViewState() const { return mViewState.get(); }
    KvPrimitiveDrawer* GetPrimitiveDrawer() const { return mDrawer.get(); }
    KvLayerRegistry* GetLayerRegistry() const { return mLayers.get(); }
    // Null until the device's Create, and for a renderer that draws nothing.
    KvMaterialState* GetMaterialState() const { return mMaterialState.get(); }
    KvFogState* GetFogState() const { return mFogState.get(); }
    // The shared surfaces by file name; null until the device's Create.
    KvTextureMgr* GetTextureMgr() const { return mTextureMgr.get(); }
    IKvDrawDevice* GetDrawDevice() const { return mDrawDevice; }
    // The scene lights on the device's light slots; it follows the device parts.
    KvLightMgr* GetLightMgr() const { return mLightMgr.get(); }

    // The camera's frame, view volume and viewport; sets the device viewport from the viewport
    // and gives the clip distances to the fog.
    void SetView(const KvVector3* position, const KvVector3* ahead, const KvVector3* direction,
                 const KvVector3* up, float left, float right, float top, float bottom, float nearClip,
                 float farClip, const KvRect& viewport);
    void GetView(const KvVector3** position, const KvVector3** ahead, const KvVector3** direction,
                 const KvVector3** up, float* left, float* right, float* top, float* bottom, float* nearClip,
                 float* farClip, KvRect* viewport) const;
    void SetViewTransform(KvMatrix44 matrix);
    void SetProjectionTransform(KvMatrix44 matrix);
    void SetWorldTransform(const KvMatrix44* matrix);

    // The first half of every draw: the category, the texture passes of the current state and
    // the material state's stage set-up. The first two arguments are not used.
    void PrepareDrawState(uint32_t unused, const KvColor* unusedColor, uint32_t lightingMode,
                          int32_t category);
    // Each counts the drawable in the frame statistics, prepares the draw with its lighting mode
    // and has the primitive drawer draw it. A drawable whose vertex kind has no layout is neither
    // counted nor drawn.
    void DrawSubMesh(const KvSubMesh& subMesh, int32_t category);
    void DrawPointList(const KvPointList& points, int32_t category);
    void DrawEffectMesh(const KvEffectMesh& mesh, int32_t category);
    void DrawColorMesh(const KvColorMesh& mesh, int32_t category);
    void DrawLineList(const KvLineList& lines, int32_t category);

    // The render state the current layers set; values by address as the layers hold them.
    // Virtual so a test can watch what the state defaults send.
    virtual void ApplyBlend(const uint32_t* enable, const uint32_t* source, const uint32_t* destination);
    virtual void ApplyAlphaTest(const uint32_t* enable, const uint32_t* function, const uint32_t* reference);
    virtual void ApplyCullMode(const uint32_t* mode);
    // Nothing once OverrideFillMode was called.
    virtual void ApplyFillMode(const uint32_t* mode);
    void OverrideFillMode(const uint32_t* mode);
    // Nothing while mFogOverride is set.
    virtual void ApplyFog(const uint32_t* mode, float red, float green, float blue, float start, float end,
                          float density);
    void OverrideFog(const uint32_t* mode, float red, float green, float blue, float start, float end,
                     float density);
    void GetFog(uint32_t* mode, float* red, float* green, float* blue, float* start, float* end,
                float* density) const;
    bool SupportsRangeFog() const;
    virtual void ApplyDepth(const uint32_t* enable, const uint32_t* function, const uint32_t* write,
                            const uint32_t* bias, uint32_t unused);
    virtual void ApplyLightingMaterial(const KvMaterialColors* material);
    // A pass is enabled when its surface is not null.
    virtual void SetTexturePassA(KvSurface* surface, const uint32_t* value1, const uint32_t* value2,
                                 uint32_t value3);
    virtual void SetTexturePassB(KvSurface* surface, const uint32_t* value1, const uint32_t* value2,
                                 uint32_t value3);
    virtual void SetTexturePassC(KvSurface* surface, uint32_t ignored, const uint32_t* value1,
                                 const uint32_t* value2);
    virtual void SetTexturePassD(KvSurface* surface, uint32_t ignored, const uint32_t* value1,
                                 const uint32_t* value2);
    // `surfaces` null switches the list off; the arrays stay the caller's (a layer's).
    virtual void SetTextureList(KvSurface* const* surfaces, const uint32_t* kinds, const uint32_t* value1,
                                const uint32_t* value2, const uint32_t* value3, uint32_t count);
    virtual void SetLayerColor(const uint32_t* value, const KvColor* color, float factor);

    // The shared layer with these values, made when there is none; no reference is added. A
    // texture pass by name gets its surface when its material acquires its textures.
    KvBlendLayer* GetBlendLayer(uint32_t enable, uint32_t source, uint32_t destination);
    KvTextureALayer* GetTextureALayer(KvSurface* surface, uint32_t value1, uint32_t value2, uint32_t value3);
    KvTextureALayer* GetTextureALayer(const KvString& name, uint32_t value1, uint32_t value2,
                                      uint32_t value3);
    KvFillModeLayer* GetFillModeLayer(uint32_t mode);
    KvFogLayer* GetFogLayer(uint32_t mode, uint32_t red, uint32_t green, uint32_t blue, float start,
                            float end, float density);
    KvMaterialLayer* GetMaterialLayer(const KvMaterialColors& colors);
    KvTextureListLayer* GetTextureListLayer(const std::vector<KvSurface*>& surfaces,
                                            const std::vector<uint32_t>& valuesA,
                                            const std::vector<uint32_t>& valuesB,
                                            const std::vector<uint32_t>& valuesC,
                                            const std::vector<uint32_t>& valuesD);
    KvTextureListLayer* GetTextureListLayer(const std::vector<KvString>& names,
                                            const std::vector<uint32_t>& valuesA,
                                            const std::vector<uint32_t>& valuesB,
                                            const std::vector<uint32_t>& valuesC,
                                            const std::vector<uint32_t>& valuesD);
    KvTextureCLayer* GetTextureCLayer(KvSurface* surface, uint32_t value0, uint32_t value1, uint32_t value2);
    KvTextureCLayer* GetTextureCLayer(const KvString& name, uint32_t value0, uint32_t value1,
                                      uint32_t value2);
    KvColorLayer* GetColorLayer(uint32_t value, const KvColor& color, float factor);
    KvDepthLayer* GetDepthLayer(uint32_t enable, uint32_t function, uint32_t write, uint32_t bias,
                                uint32_t biasValue = 0);
    KvCullModeLayer* GetCullModeLayer(uint32_t mode);
    KvTextureBLayer* GetTextureBLayer(KvSurface* surface, uint32_t value1, uint32_t value2, uint32_t value3);
    KvTextureBLayer* GetTextureBLayer(const KvString& name, uint32_t value1, uint32_t value2,
                                      uint32_t value3);
    KvAlphaTestLayer* GetAlphaTestLayer(uint32_t enable, uint32_t function, uint8_t reference);
    KvTextureDLayer* GetTextureDLayer(KvSurface* surface, uint32_t value0, uint32_t value1, uint32_t value2);
    KvTextureDLayer* GetTextureDLayer(const KvString& name, uint32_t value0, uint32_t value1,
                                      uint32_t value2);
    void RemoveLayer(KvRenderLayer* layer);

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

protected:
    // The device's Create hands over what it made; Destroy takes it back, in the reverse order.
    void SetDeviceParts(IKvDrawDevice* device, std::unique_ptr<KvRenderStateApplier> applier,
                        std::unique_ptr<KvMaterialState> materialState, std::unique_ptr<KvFogState> fogState);
    void ReleaseDeviceParts();
    // The device's surface factory; destroying the old one destroys the surfaces it still holds.
    void SetTextureMgr(std::unique_ptr<KvTextureMgr> textureMgr);

private:
    // The device passes of the current draw after the first, each drawn by `draw`.
    template <class Draw> void DrawFurtherPasses(Draw draw);
    void Flip(uint8_t& toggle);
    void RebuildStatsPageMask();
    // The memory arrays hold level, actor/character, interface, effects: categories 2 and 3 swap.
    static int32_t MemorySlot(int32_t category);

    // The blend the layers last set (device codes): off until one does.
    uint32_t mLayerBlend[3] = {0, 2, 1};
    uint32_t mTextureMemory[kCategoryCount] = {};
    uint32_t mSystemMemory[kCategoryCount] = {};
    std::unique_ptr<KvViewState> mViewState;
    std::unique_ptr<KvPrimitiveDrawer> mDrawer;
    std::unique_ptr<KvModelCache> mModelCache;
    std::unique_ptr<KvLayerRegistry> mLayers;
    std::unique_ptr<KvRenderStateApplier> mStateApplier;
    std::unique_ptr<KvMaterialState> mMaterialState;
    std::unique_ptr<KvFogState> mFogState;
    std::unique_ptr<KvTextureMgr> mTextureMgr;
    IKvDrawDevice* mDrawDevice = nullptr;
    std::unique_ptr<KvLightMgr> mLightMgr;
};

// Null until the display manager makes the renderer.
extern KvRenderer* gKvRenderer;

// Linear fog leaves whatever is nearer than its start as it is, yet a software renderer still
// works out its sums for every pixel. While one of these lives, the overriding fog is set aside
// when it is linear and everything drawn lies within `reach` of the eye, inside its start; it is
// put back as it was after.
class KvFogSparedWithin {
public:
    KvFogSparedWithin(KvRenderer* renderer, float reach);
    ~KvFogSparedWithin();
    KvFogSparedWithin(const KvFogSparedWithin&) = delete;
    KvFogSparedWithin& operator=(const KvFogSparedWithin&) = delete;

    bool IsSpared() const { return mRenderer != nullptr; }

    // The bounds are spheres and the shader's distances floats: the share of the start left over.
    static constexpr float kMargin = 0.99f;

private:
    KvRenderer* mRenderer = nullptr;
    uint32_t mMode = 0;
    float mFog[6] = {};
};
