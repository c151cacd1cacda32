/*
 * Collects render state and turns each drawable into counted, possibly multi-pass draws. The Apply
 * and Set calls pass state to the state applier, fog state and material state; a draw call then
 * has PrepareDrawState build the texture pass list from the material slots, lets the drawer issue
 * the first pass and repeats it through DrawFurtherPasses. Those three state parts are absent
 * until SetDeviceParts, and calls that need them do nothing before that. Layer lookups go to the
 * registry, while frame counters and memory sums are kept here.
 */
#include "render/renderer/renderer.h"

#include <algorithm>

#include "foundation/maths/matrix44.h"
#include "render/layers/layer_registry.h"
#include "render/lights/light_mgr.h"
#include "render/models/model_cache.h"
#include "render/objects/drawables.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/fog_state.h"
#include "render/renderer/material_state.h"
#include "render/renderer/primitive_drawer.h"
#include "render/renderer/state_applier.h"
#include "render/renderer/texture_mgr.h"
#include "render/renderer/view_state.h"
#include "render/surfaces/surface.h"

// Neither the constructor nor the destructor touches this pointer, so whoever creates and destroys
// the renderer has to keep it up to date.
KvRenderer* gKvRenderer = nullptr;

// Builds the parts that can exist without a device. The drawer merely stores the pointer to this
// half-built renderer, so passing it here is fine as long as its constructor doesn't call back.
KvRenderer::KvRenderer()
    : mViewState(std::make_unique<KvViewState>()), mDrawer(std::make_unique<KvPrimitiveDrawer>(this)),
      mModelCache(std::make_unique<KvModelCache>()), mLayers(std::make_unique<KvLayerRegistry>()),
      mLightMgr(std::make_unique<KvLightMgr>()) {}

KvRenderer::~KvRenderer() {
    mViewState.reset();
    mModelCache.reset();
    // The material state holds a plain pointer to the drawer and is destroyed after it, so its
    // teardown must not go through that pointer.
    mDrawer.reset();
    mStateApplier.reset();
    mLayers.reset();
    mMaterialState.reset();
    mFogState.reset();
}

// Takes ownership of the three state parts but not of the device. The drawer and the light manager
// already exist, so they are handed the device instead of being replaced. Any of the three parts
// may be null; the methods that use them check.
void KvRenderer::SetDeviceParts(IKvDrawDevice* device, std::unique_ptr<KvRenderStateApplier> applier,
                                std::unique_ptr<KvMaterialState> materialState,
                                std::unique_ptr<KvFogState> fogState) {
    mDrawDevice = device;
    mDrawer->SetDevice(device);
    mLightMgr->SetDevice(device);
    mStateApplier = std::move(applier);
    mMaterialState = std::move(materialState);
    mFogState = std::move(fogState);
    if (mMaterialState) {
        // The number of device passes is kept in the drawer's mPassCounter, which the material
        // state reaches through this link and DrawFurtherPasses reads back.
        mMaterialState->mDrawer = mDrawer.get();
    }
}

void KvRenderer::SetTextureMgr(std::unique_ptr<KvTextureMgr> textureMgr) {
    mTextureMgr = std::move(textureMgr);
    if (mTextureMgr) {
        // The manager gets a plain pointer back to this renderer. Passing null just drops the
        // current manager.
        mTextureMgr->SetRenderer(this);
    }
}

// Drops the state parts first, while the drawer and light manager still have their device. The
// view, layers and models stay, so a new SetDeviceParts can follow.
void KvRenderer::ReleaseDeviceParts() {
    mFogState.reset();
    mMaterialState.reset();
    mStateApplier.reset();
    mDrawer->SetDevice(nullptr);
    mLightMgr->SetDevice(nullptr);
    mDrawDevice = nullptr;
}

// Keeps the four vectors as pointers, so the caller must keep them alive, and later changes to
// them show through GetView. The clip values and the viewport are copied.
void KvRenderer::SetView(const KvVector3* position, const KvVector3* ahead, const KvVector3* direction,
                         const KvVector3* up, float left, float right, float top, float bottom,
                         float nearClip, float farClip, const KvRect& viewport) {
    KvViewState& view = *mViewState;
    view.mPosition = position;
    view.mAhead = ahead;
    view.mDirection = direction;
    view.mUp = up;
    view.mLeft = left;
    view.mRight = right;
    view.mTop = top;
    view.mBottom = bottom;
    view.mNearClip = nearClip;
    view.mFarClip = farClip;
    view.mViewport.mLeft = viewport.mLeft;
    view.mViewport.mRight = viewport.mRight;
    view.mViewport.mTop = viewport.mTop;
    view.mViewport.mBottom = viewport.mBottom;
    view.mDeviceViewport = KvViewState::DeviceViewport(viewport);
    // Without a device the viewport is stored but not sent, and SetDeviceParts doesn't send it
    // later. SetView has to be called again once the device is there.
    if (mDrawDevice) {
        mDrawDevice->SetViewport(view.mDeviceViewport);
    }
    // The fog state keeps its own copy of the clip distances, so they must be refreshed with each
    // change of view.
    if (mFogState) {
        mFogState->mNearClip = nearClip;
        mFogState->mFarClip = farClip;
    }
}

// Returns the vector pointers given to SetView, not copies. Every output is written without a null
// check, so all of them must be supplied.
void KvRenderer::GetView(const KvVector3** position, const KvVector3** ahead, const KvVector3** direction,
                         const KvVector3** up, float* left, float* right, float* top, float* bottom,
                         float* nearClip, float* farClip, KvRect* viewport) const {
    const KvViewState& view = *mViewState;
    *position = view.mPosition;
    *ahead = view.mAhead;
    *direction = view.mDirection;
    *up = view.mUp;
    *left = view.mLeft;
    *right = view.mRight;
    *top = view.mTop;
    *bottom = view.mBottom;
    *nearClip = view.mNearClip;
    *farClip = view.mFarClip;
    viewport->mLeft = view.mViewport.mLeft;
    viewport->mRight = view.mViewport.mRight;
    viewport->mTop = view.mViewport.mTop;
    viewport->mBottom = view.mViewport.mBottom;
}

// Not remembered when there is no device: the matrix must be set again after SetDeviceParts. The
// projection behaves the same way.
void KvRenderer::SetViewTransform(KvMatrix44 matrix) {
    if (mDrawDevice) {
        mDrawDevice->SetTransform(KvTransformKind::View, matrix);
    }
}

void KvRenderer::SetProjectionTransform(KvMatrix44 matrix) {
    if (mDrawDevice) {
        mDrawDevice->SetTransform(KvTransformKind::Projection, matrix);
    }
}

void KvRenderer::SetWorldTransform(const KvMatrix44* matrix) {
    // A null matrix leaves the previous world transform in force rather than resetting it to
    // identity.
    if (mDrawDevice && matrix) {
        mDrawDevice->SetTransform(KvTransformKind::World, *matrix);
    }
}

// Rebuilds the texture passes in a fixed order: A, B, C or its default, the texture list, then D.
// Each pass takes the next texture coordinate index. With A and C set, a list of two surfaces and
// a flat D, the indices are 0 for A, 1 for C, 2 and 3 for the list and 4 for D.
void KvRenderer::PrepareDrawState(uint32_t /*unused*/, const KvColor* /*unusedColor*/, uint32_t lightingMode,
                                  int32_t category) {
    // Recorded before the early return, so the category is current even without a material state.
    mCurrentCategory = category;
    if (!mMaterialState) {
        return;
    }
    KvMaterialState& state = *mMaterialState;
    KvTexturePassList& passes = state.mPasses;
    // Emptied for each draw; otherwise the passes of the previous drawable would be drawn again on
    // this one.
    passes.SetSize(0);
    passes.mFirstRecord = 0;
    passes.mBoundStages = 0;
    for (uint32_t& count : state.mPassCounts) {
        count = 0;
    }
    int32_t texCoord = 0;
    if (state.mPassA.IsSet()) {
        const auto& a = state.mPassA;
        passes.AddTexturePass(a.mSurface, a.mKind, a.mValue1, a.mValue2, a.mValue3, 0, 1, texCoord++);
        ++state.mPassCounts[KvMaterialState::kPassCountA];
    }
    if (state.mPassB.IsSet()) {
        const auto& b = state.mPassB;
        passes.AddTexturePass(b.mSurface, b.mKind, b.mValue1, b.mValue2, b.mValue3, 0, 1, texCoord++);
        ++state.mPassCounts[KvMaterialState::kPassCountB];
    }
    auto& c = state.mPassC;
    if (c.IsSet()) {
        passes.AddTexturePass(c.mSurface, c.mKind, c.mValue1, c.mValue2, KvTexturePass::kNoValue3, 0, 1,
                              texCoord++);
        ++state.mPassCounts[KvMaterialState::kPassCountC];
    } else if (!state.mPassD.mEnabled) {
        // With neither C nor D enabled, the default texture stands in. It is written into slot C
        // itself, so it stays there for later draws until the slot is set again.
        c.mSurface = state.mDefaultTexture;
        c.mEnabled = 1;
        passes.AddTexturePass(c.mSurface, c.mKind, 0, 1, KvTexturePass::kNoValue3, 0, 1, texCoord++);
        ++state.mPassCounts[KvMaterialState::kPassCountC];
    }
    const auto& list = state.mTextureList;
    if (list.IsSet()) {
        for (uint32_t i = 0; i < list.mCount; ++i) {
            passes.AddTexturePass(list.mSurfaces[i], list.mKinds[i], list.mValue1[i], list.mValue2[i],
                                  list.mValue3[i], 0, 1, texCoord++);
            // List surfaces are added to the count of C; they have no count of their own.
            ++state.mPassCounts[KvMaterialState::kPassCountC];
        }
    }
    const auto& d = state.mPassD;
    if (d.IsSet()) {
        // A cube map is looked up by direction, not by a texture coordinate pair, so it gets -1
        // and uses up no index.
        const bool cube = d.mSurface && d.mSurface->mCubeMap;
        passes.AddTexturePass(d.mSurface, d.mKind, d.mValue1, d.mValue2, KvTexturePass::kNoValue3, 0, 1,
                              cube ? -1 : texCoord++);
        ++state.mPassCounts[KvMaterialState::kPassCountD];
    }
    // The lighting mode and the stage settings are applied even with no passes; only the texture
    // binding needs at least one. The commit comes last, after everything the stages depend on has
    // been set.
    state.ApplyLightingMode(lightingMode);
    if (passes.GetCount() > 0) {
        state.BindPassTextures();
    }
    state.SetStagesUsed();
    state.ApplyTexcoordIndices();
    state.ApplyAddressModes();
    state.ApplyFilters();
    state.CommitStages();
}

// Repeats a draw for the passes after the first, which the caller has already issued. With a pass
// counter of 3, draw runs for passes 1 and 2, unless NextPass ends the loop sooner. Below 2 it
// returns at once and leaves the blend alone.
template <class Draw> void KvRenderer::DrawFurtherPasses(Draw draw) {
    if (!mMaterialState || mDrawer->mPassCounter < 2) {
        return;
    }
    for (uint32_t pass = 1; pass < mDrawer->mPassCounter && mMaterialState->NextPass(); ++pass) {
        draw();
    }
    // Each pass set its own blend over the ones before; the draws after this one blend as the
    // layers say.
    if (mStateApplier) {
        mStateApplier->ApplyBlend(mLayerBlend[0], mLayerBlend[1], mLayerBlend[2]);
    }
}

void KvRenderer::DrawSubMesh(const KvSubMesh& subMesh, int32_t category) {
    // Tested before counting, so a sub-mesh whose kind has no layout doesn't show up in the
    // statistics.
    if (KvVertexStride(subMesh.mVertexKind) == 0) {
        return;
    }
    // Triangles and vertices are counted once per drawable, while the drawer counts each pass it
    // issues. A sub-mesh of 200 triangles in three passes adds 200 to kTrianglesDrawn and 3 to
    // kPrimitivesDrawn.
    Count(kTrianglesDrawn, category, subMesh.mTriangleCount);
    Count(kVerticesDrawn, category, subMesh.mVertexCount);
    PrepareDrawState(0, nullptr, subMesh.mLightingMode, category);
    // The drawer doesn't bind here: the sub-mesh's buffers must have been bound beforehand, or
    // nothing is drawn.
    mDrawer->DrawSubMesh(subMesh, category);
    DrawFurtherPasses([&] { mDrawer->DrawSubMesh(subMesh, category); });
}

void KvRenderer::DrawPointList(const KvPointList& points, int32_t category) {
    Count(kPointsDrawn, category, points.GetLiveCount());
    Count(kVerticesDrawn, category, points.GetLiveCount());
    // The state is prepared for an empty list too; the drawer then stops before issuing a call,
    // and the counts above add zero.
    PrepareDrawState(0, nullptr, points.mLightingMode, category);
    mDrawer->DrawPointList(points, category);
    DrawFurtherPasses([&] { mDrawer->DrawPointList(points, category); });
}

void KvRenderer::DrawEffectMesh(const KvEffectMesh& mesh, int32_t category) {
    Count(kTrianglesDrawn, category, mesh.GetLiveCount());
    Count(kVerticesDrawn, category, mesh.GetLiveCount());
    PrepareDrawState(0, nullptr, mesh.mLightingMode, category);
    mDrawer->DrawEffectMesh(mesh, category);
    DrawFurtherPasses([&] { mDrawer->DrawEffectMesh(mesh, category); });
}

void KvRenderer::DrawColorMesh(const KvColorMesh& mesh, int32_t category) {
    // The same kind test as in the drawer, made earlier so that a mesh it would refuse is neither
    // counted nor given a draw state.
    if (mesh.mVertexKind != kKvVertexKind_ColorTex1 && mesh.mVertexKind != kKvVertexKind_ColorTex2) {
        return;
    }
    Count(kScreenTrianglesDrawn, category, mesh.mTriangleCount);
    Count(kVerticesDrawn, category, mesh.mVertexCount);
    PrepareDrawState(0, nullptr, mesh.mLightingMode, category);
    mDrawer->DrawColorMesh(mesh, category);
    DrawFurtherPasses([&] { mDrawer->DrawColorMesh(mesh, category); });
}

void KvRenderer::DrawLineList(const KvLineList& lines, int32_t category) {
    // Lines and colour meshes go to the screen counters, apart from the triangles of sub-meshes
    // and effect meshes.
    Count(kScreenLinesDrawn, category, lines.mLineCount);
    Count(kVerticesDrawn, category, lines.mVertexCount);
    PrepareDrawState(0, nullptr, lines.mLightingMode, category);
    mDrawer->DrawLineList(lines, category);
    DrawFurtherPasses([&] { mDrawer->DrawLineList(lines, category); });
}

void KvRenderer::ApplyBlend(const uint32_t* enable, const uint32_t* source, const uint32_t* destination) {
    // Remembered even without a state applier, because DrawFurtherPasses restores these values
    // after the later passes have changed the blend.
    mLayerBlend[0] = *enable;
    mLayerBlend[1] = *source;
    mLayerBlend[2] = *destination;
    if (mStateApplier) {
        mStateApplier->ApplyBlend(*enable, *source, *destination);
    }
}

void KvRenderer::ApplyAlphaTest(const uint32_t* enable, const uint32_t* function, const uint32_t* reference) {
    if (mStateApplier) {
        mStateApplier->ApplyAlphaTest(*enable, *function, *reference);
    }
}

void KvRenderer::ApplyCullMode(const uint32_t* mode) {
    if (mStateApplier) {
        mStateApplier->ApplyCullMode(*mode);
    }
}

void KvRenderer::ApplyFillMode(const uint32_t* mode) {
    // While the override is set, a layer's mode is dropped, not kept for later.
    if (!mFillModeOverride && mStateApplier) {
        mStateApplier->ApplyFillMode(*mode);
    }
}

void KvRenderer::OverrideFillMode(const uint32_t* mode) {
    // Set before applying, and the applier is called directly because ApplyFillMode would now
    // refuse the mode. A further override simply replaces the last one.
    mFillModeOverride = 1;
    if (mStateApplier) {
        mStateApplier->ApplyFillMode(*mode);
    }
}

// Layer fog, ignored while an override is in force. OverrideFog sets the same state without that
// test, so the latest override wins.
void KvRenderer::ApplyFog(const uint32_t* mode, float red, float green, float blue, float start, float end,
                          float density) {
    if (!mFogOverride && mFogState) {
        mFogState->Set(*mode, red, green, blue, start, end, density);
    }
}

void KvRenderer::OverrideFog(const uint32_t* mode, float red, float green, float blue, float start, float end,
                             float density) {
    mFogOverride = 1;
    if (mFogState) {
        mFogState->Set(*mode, red, green, blue, start, end, density);
    }
}

void KvRenderer::GetFog(uint32_t* mode, float* red, float* green, float* blue, float* start, float* end,
                        float* density) const {
    // Without a fog state the caller gets the values of a default-built one, so the outputs are
    // always filled.
    static const KvFogState kNoFog;
    const KvFogState& fog = mFogState ? *mFogState : kNoFog;
    *mode = fog.mMode;
    *red = fog.mRed;
    *green = fog.mGreen;
    *blue = fog.mBlue;
    *start = fog.mStart;
    *end = fog.mEnd;
    *density = fog.mDensity;
}

// Switches fog off for the lifetime of this object when everything within reach lies nearer than
// the fog begins. It acts only on override fog, since the layers can't change that while it is in
// force.
KvFogSparedWithin::KvFogSparedWithin(KvRenderer* renderer, float reach) {
    if (!renderer || !renderer->mFogOverride) {
        return;
    }
    renderer->GetFog(&mMode, &mFog[0], &mFog[1], &mFog[2], &mFog[3], &mFog[4], &mFog[5]);
    // Linear in depth or in distance; a start past the end fogs from the end on.
    const bool linear = mMode == 3 || mMode == 4;
    // For a start of 100 and an end of 400, reach must be below 100 times kMargin; for a start of
    // 500 and an end of 300, the limit comes from 300. The negated comparison also leaves the fog
    // on when reach is not a number.
    if (!linear || !(reach < std::min(mFog[3], mFog[4]) * kMargin)) {
        return;
    }
    // Set only once the fog is really going to be switched off; the destructor uses it to tell
    // whether there is anything to restore.
    mRenderer = renderer;
    const uint32_t none = 0;
    // Goes through OverrideFog because ApplyFog is ignored here. The override flag was already
    // set, so this changes the values alone.
    renderer->OverrideFog(&none, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
}

// Puts the saved fog back, replacing any override made in the meantime. The renderer must
// therefore outlive this object.
KvFogSparedWithin::~KvFogSparedWithin() {
    if (mRenderer) {
        mRenderer->OverrideFog(&mMode, mFog[0], mFog[1], mFog[2], mFog[3], mFog[4], mFog[5]);
    }
}

bool KvRenderer::SupportsRangeFog() const {
    return mFogState && mFogState->SupportsRangeFog();
}

// The last argument is ignored; the applier gets its bias from the fourth one.
void KvRenderer::ApplyDepth(const uint32_t* enable, const uint32_t* function, const uint32_t* write,
                            const uint32_t* bias, uint32_t /*unused*/) {
    if (mStateApplier) {
        mStateApplier->ApplyDepth(*enable, *function, *write, *bias);
    }
}

void KvRenderer::ApplyLightingMaterial(const KvMaterialColors* material) {
    if (!material) {
        return;
    }
    if (mStateApplier) {
        mStateApplier->ApplyMaterial(*material);
    }
    if (mMaterialState) {
        // Keeps the pointer, so the material must stay alive until another one is applied. A null
        // material changes nothing and leaves the previous one in use.
        mMaterialState->mLightingMaterial = material;
    }
}

namespace {

// A null surface switches the slot off, and null value pointers count as 0. The kind is not
// written, so the slot keeps the one it had.
void FillPassSlot(KvMaterialState::PassSlot& slot, KvSurface* surface, const uint32_t* value1,
                  const uint32_t* value2, uint32_t value3) {
    slot.mSurface = surface;
    slot.mEnabled = surface != nullptr;
    slot.mValue1 = value1 ? *value1 : 0;
    slot.mValue2 = value2 ? *value2 : 0;
    slot.mValue3 = value3;
}

} // namespace

// The values are read here and stored, so the pointers need not outlive the call. This holds for
// passes B, C and D as well.
void KvRenderer::SetTexturePassA(KvSurface* surface, const uint32_t* value1, const uint32_t* value2,
                                 uint32_t value3) {
    if (mMaterialState) {
        FillPassSlot(mMaterialState->mPassA, surface, value1, value2, value3);
    }
}

void KvRenderer::SetTexturePassB(KvSurface* surface, const uint32_t* value1, const uint32_t* value2,
                                 uint32_t value3) {
    if (mMaterialState) {
        FillPassSlot(mMaterialState->mPassB, surface, value1, value2, value3);
    }
}

// C and D have no third value: the slot gets kNoValue3, the same constant PrepareDrawState passes
// on for them.
void KvRenderer::SetTexturePassC(KvSurface* surface, uint32_t /*ignored*/, const uint32_t* value1,
                                 const uint32_t* value2) {
    if (mMaterialState) {
        FillPassSlot(mMaterialState->mPassC, surface, value1, value2, KvTexturePass::kNoValue3);
    }
}

void KvRenderer::SetTexturePassD(KvSurface* surface, uint32_t /*ignored*/, const uint32_t* value1,
                                 const uint32_t* value2) {
    if (mMaterialState) {
        FillPassSlot(mMaterialState->mPassD, surface, value1, value2, KvTexturePass::kNoValue3);
    }
}

// Keeps the five arrays by pointer. They must stay alive and hold at least count entries for as
// long as draws use the list, because PrepareDrawState reads them on each draw.
void KvRenderer::SetTextureList(KvSurface* const* surfaces, const uint32_t* kinds, const uint32_t* value1,
                                const uint32_t* value2, const uint32_t* value3, uint32_t count) {
    if (!mMaterialState) {
        return;
    }
    KvMaterialState::TextureListSlot& list = mMaterialState->mTextureList;
    // One missing array switches off the whole list, and the count of 0 keeps the pointers that
    // were still stored from being read.
    const bool on = surfaces && kinds && value1 && value2 && value3;
    list.mEnabled = on;
    list.mSurfaces = on ? surfaces : nullptr;
    list.mKinds = kinds;
    list.mValue1 = value1;
    list.mValue2 = value2;
    list.mValue3 = value3;
    list.mCount = on ? count : 0;
}

void KvRenderer::SetLayerColor(const uint32_t* value, const KvColor* color, float factor) {
    if (!mMaterialState) {
        return;
    }
    mMaterialState->mLayerColorValue = value ? *value : 0;
    // A null colour keeps the last one, and the stored colour may itself be passed in, in which
    // case there is nothing to copy. A null value, by contrast, resets to 0.
    if (color && color != &mMaterialState->mLayerColor) {
        mMaterialState->mLayerColor = *color;
    }
    mMaterialState->mLayerColorFactor = factor;
}

// Like the layer getters after it, this hands its arguments to the registry unchanged, so rules
// for matching or sharing layers belong there. The registry exists from construction and needs no
// null check.
KvBlendLayer* KvRenderer::GetBlendLayer(uint32_t enable, uint32_t source, uint32_t destination) {
    return mLayers->FindOrCreateBlendLayer(enable, source, destination);
}

KvTextureALayer* KvRenderer::GetTextureALayer(KvSurface* surface, uint32_t value1, uint32_t value2,
                                              uint32_t value3) {
    return mLayers->FindOrCreateTextureALayer(surface, value1, value2, value3);
}

KvTextureALayer* KvRenderer::GetTextureALayer(const KvString& name, uint32_t value1, uint32_t value2,
                                              uint32_t value3) {
    return mLayers->FindOrCreateTextureALayerByName(name, value1, value2, value3);
}

KvFillModeLayer* KvRenderer::GetFillModeLayer(uint32_t mode) {
    return mLayers->FindOrCreateFillModeLayer(mode);
}

KvFogLayer* KvRenderer::GetFogLayer(uint32_t mode, uint32_t red, uint32_t green, uint32_t blue, float start,
                                    float end, float density) {
    return mLayers->FindOrCreateFogLayer(mode, red, green, blue, start, end, density);
}

KvMaterialLayer* KvRenderer::GetMaterialLayer(const KvMaterialColors& colors) {
    return mLayers->FindOrCreateMaterialLayer(colors);
}

KvTextureListLayer* KvRenderer::GetTextureListLayer(const std::vector<KvSurface*>& surfaces,
                                                    const std::vector<uint32_t>& valuesA,
                                                    const std::vector<uint32_t>& valuesB,
                                                    const std::vector<uint32_t>& valuesC,
                                                    const std::vector<uint32_t>& valuesD) {
    return mLayers->FindOrCreateTextureListLayer(surfaces, valuesA, valuesB, valuesC, valuesD);
}

KvTextureListLayer* KvRenderer::GetTextureListLayer(const std::vector<KvString>& names,
                                                    const std::vector<uint32_t>& valuesA,
                                                    const std::vector<uint32_t>& valuesB,
                                                    const std::vector<uint32_t>& valuesC,
                                                    const std::vector<uint32_t>& valuesD) {
    return mLayers->FindOrCreateTextureListLayerByName(names, valuesA, valuesB, valuesC, valuesD);
}

KvTextureCLayer* KvRenderer::GetTextureCLayer(KvSurface* surface, uint32_t value0, uint32_t value1,
                                              uint32_t value2) {
    return mLayers->FindOrCreateTextureCLayer(surface, value0, value1, value2);
}

KvTextureCLayer* KvRenderer::GetTextureCLayer(const KvString& name, uint32_t value0, uint32_t value1,
                                              uint32_t value2) {
    return mLayers->FindOrCreateTextureCLayerByName(name, value0, value1, value2);
}

KvColorLayer* KvRenderer::GetColorLayer(uint32_t value, const KvColor& color, float factor) {
    return mLayers->FindOrCreateColorLayer(value, color, factor);
}

KvDepthLayer* KvRenderer::GetDepthLayer(uint32_t enable, uint32_t function, uint32_t write, uint32_t bias,
                                        uint32_t biasValue) {
    return mLayers->FindOrCreateDepthLayer(enable, function, write, bias, biasValue);
}

KvCullModeLayer* KvRenderer::GetCullModeLayer(uint32_t mode) {
    return mLayers->FindOrCreateCullModeLayer(mode);
}

KvTextureBLayer* KvRenderer::GetTextureBLayer(KvSurface* surface, uint32_t value1, uint32_t value2,
                                              uint32_t value3) {
    return mLayers->FindOrCreateTextureBLayer(surface, value1, value2, value3);
}

KvTextureBLayer* KvRenderer::GetTextureBLayer(const KvString& name, uint32_t value1, uint32_t value2,
                                              uint32_t value3) {
    return mLayers->FindOrCreateTextureBLayerByName(name, value1, value2, value3);
}

// The reference is one byte, so a larger number wraps: 256 arrives as 0 and 300 as 44.
KvAlphaTestLayer* KvRenderer::GetAlphaTestLayer(uint32_t enable, uint32_t function, uint8_t reference) {
    return mLayers->FindOrCreateAlphaTestLayer(enable, function, reference);
}

KvTextureDLayer* KvRenderer::GetTextureDLayer(KvSurface* surface, uint32_t value0, uint32_t value1,
                                              uint32_t value2) {
    return mLayers->FindOrCreateTextureDLayer(surface, value0, value1, value2);
}

KvTextureDLayer* KvRenderer::GetTextureDLayer(const KvString& name, uint32_t value0, uint32_t value1,
                                              uint32_t value2) {
    return mLayers->FindOrCreateTextureDLayerByName(name, value0, value1, value2);
}

void KvRenderer::RemoveLayer(KvRenderLayer* layer) {
    mLayers->Remove(layer);
}

// Advances the frame number but leaves the statistics alone; they are cleared by a separate call
// to ZeroFrameCounters.
bool KvRenderer::BeginFrame() {
    ++mFrameCounter;
    return true;
}

bool KvRenderer::EndFrame(KvCamera* /*camera*/, bool /*present*/) {
    return true;
}

// Claims no message, leaving it to the caller: handled becomes false and the result is not
// written. The return value of true doesn't mean that the message was used.
bool KvRenderer::HandleWindowMessage(bool* handled, int32_t* /*result*/, const PlatEvent& /*event*/) {
    if (handled) {
        *handled = false;
    }
    return true;
}

bool KvRenderer::CopyFrame(bool /*presented*/, bool /*sixteenBit*/, KvFramePixels& frame,
                           std::string* error) const {
    // Cleared first so that the caller can't mistake an earlier picture for this frame, as the
    // call fails in every case.
    frame = KvFramePixels();
    if (error) {
        *error = "the renderer draws no frame";
    }
    return false;
}

// Takes the flag by reference so that it has changed before the mask is rebuilt from the flags.
// Any nonzero value becomes 0.
void KvRenderer::Flip(uint8_t& toggle) {
    toggle = toggle ? 0 : 1;
    RebuildStatsPageMask();
}

// One bit for each statistics page. Total and scene statistics together, for instance, give 0x01 |
// 0x80 = 0x81. A flag changed without Flip needs this call before the mask shows it.
void KvRenderer::RebuildStatsPageMask() {
    mStatsPageMask = (mShowTotalStats ? 0x01u : 0u) | (mShowLevelStats ? 0x02u : 0u) |
                     (mShowActorCharacterStats ? 0x04u : 0u) | (mShowInterfaceStats ? 0x08u : 0u) |
                     (mShowEffectsStats ? 0x10u : 0u) | (mShowTextureMemoryStats ? 0x20u : 0u) |
                     (mShowSystemMemoryStats ? 0x40u : 0u) | (mShowSceneStats ? 0x80u : 0u);
}

// Maps a category to its place in the memory arrays: 2 and 3 change places, the rest keep their
// number, and anything out of range gives -1. Adding, subtracting and reading must all go through
// it, or 2 and 3 would be mixed up.
int32_t KvRenderer::MemorySlot(int32_t category) {
    if (category < 0 || category >= static_cast<int32_t>(kCategoryCount)) {
        return -1;
    }
    return category == 2 ? 3 : category == 3 ? 2 : category;
}

void KvRenderer::AddTextureMemory(int32_t category, uint32_t bytes) {
    if (const int32_t slot = MemorySlot(category); slot >= 0) {
        mTextureMemory[slot] += bytes;
    }
}

// There is no floor at zero, so each amount must match an earlier addition under the same
// category. Taking 150 from 100 would read back as 4294967246.
void KvRenderer::SubtractTextureMemory(int32_t category, uint32_t bytes) {
    if (const int32_t slot = MemorySlot(category); slot >= 0) {
        mTextureMemory[slot] -= bytes;
    }
}

uint32_t KvRenderer::GetTextureMemory(int32_t category) const {
    const int32_t slot = MemorySlot(category);
    // An unknown category reads as 0, just like one with no memory in use.
    return slot >= 0 ? mTextureMemory[slot] : 0;
}

// The amounts are bytes and go into the system memory sums, not into the frame counters that Count
// keeps.
void KvRenderer::AddCategoryCount(int32_t category, uint32_t bytes) {
    if (const int32_t slot = MemorySlot(category); slot >= 0) {
        mSystemMemory[slot] += bytes;
    }
}

void KvRenderer::SubtractCategoryCount(int32_t category, uint32_t bytes) {
    if (const int32_t slot = MemorySlot(category); slot >= 0) {
        mSystemMemory[slot] -= bytes;
    }
}

uint32_t KvRenderer::GetCategoryCount(int32_t category) const {
    const int32_t slot = MemorySlot(category);
    return slot >= 0 ? mSystemMemory[slot] : 0;
}

// The total grows even when the category is out of range, so it can exceed the sum of the
// categories: 12 counted under -1 reach the total alone. Categories index directly here, without
// the exchange made by MemorySlot.
void KvRenderer::Count(Counter counter, int32_t category, uint32_t amount) {
    if (counter >= kCounterCount) {
        return;
    }
    mFrameTotals[counter] += amount;
    if (category >= 0 && category < static_cast<int32_t>(kCategoryCount)) {
        mFrameCategoryCounters[counter][category] += amount;
    }
}

// Clears the per-frame counters only. The memory sums are running balances, and resetting them
// would make later subtractions wrap below zero.
void KvRenderer::ZeroFrameCounters() {
    for (uint32_t i = 0; i < kCounterCount; ++i) {
        mFrameTotals[i] = 0;
        for (uint32_t& value : mFrameCategoryCounters[i]) {
            value = 0;
        }
    }
}
