/*
 * Steps the flip-book and the moving texture coordinates of a sub-mesh from one shared frame time.
 * Begin reads the driving texture's properties, acquires the frame surfaces and gets a layer for
 * those it finds; Update then picks a frame by elapsed time, swaps the layer if needed, and writes
 * coordinates from an untouched copy. Two instance types share this code and differ through
 * mTextureList, which picks the layer, the sub-mesh's slot and how the clock starts. Begin appends
 * to the frame lists, so an instance must be cleared before it begins again.
 */
#include "effects/catalogue/texture_anim_instance.h"

#include <cmath>

#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/texture_set_anim_instance.h"
#include "foundation/files/file_name.h"
#include "render/images/image.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

float SubMeshTextureAnim::sModuleTime = 0.0f;

// The sign of the phase is dropped: 600 ms of 1000 over 4 frames gives 0.6 * 4 = 2.4, so frame 2,
// and a period of -1000 mirrors that to 4 - 1 - 2 = 1. Negative elapsed time is mirrored about 0,
// not wrapped: -400 ms gives 0.4 and frame 1.
uint32_t SubMeshTextureAnim::FrameAt(float elapsed, float framePeriod, uint32_t frameCount) {
    if (frameCount == 0 || framePeriod == 0.0f || !std::isfinite(framePeriod) || !std::isfinite(elapsed)) {
        return 0;
    }
    const float f = std::fabs(std::fmod(elapsed, std::fabs(framePeriod)) / framePeriod);
    const float at = std::floor(f * static_cast<float>(frameCount));
    // The product can round up to frameCount when the phase is just under 1, which would index
    // past the last frame.
    const uint32_t step = at >= static_cast<float>(frameCount) ? frameCount - 1 : static_cast<uint32_t>(at);
    return framePeriod >= 0.0f ? step : frameCount - 1 - step;
}

KvSurface* SubMeshTextureAnim::DrivingSurface(const KvSubMesh& mesh, bool textureList) {
    const KvMaterial* material = mesh.GetMaterial();
    if (!material) {
        return nullptr;
    }
    if (textureList) {
        const auto* list =
            static_cast<const KvTextureListLayer*>(material->FindLayer(KvRenderLayer::kTextureList));
        return list && !list->mValues.mSurfaces.empty() ? list->mValues.mSurfaces.front() : nullptr;
    }
    const auto* pass = static_cast<const KvTextureCLayer*>(material->FindLayer(KvRenderLayer::kTextureC));
    return pass ? pass->mValues.mSurface : nullptr;
}

bool SubMeshTextureAnim::DrivesAnimation(const KvSurface* surface) {
    if (!surface || surface->mImages.empty()) {
        return false;
    }
    const KvTextureProperties& properties = surface->mImages.front().mProperties;
    return (properties.mFlipBook && !properties.mFrameNames.empty()) || properties.mUvAnimation;
}

KvSceneAnimSlot& SubMeshTextureAnim::Slot(KvSubMesh& mesh) const {
    return mTextureList ? mesh.mTextureSetAnim : mesh.mTextureAnim;
}

void SubMeshTextureAnim::Begin(EffectManager& manager, KvSubMesh& mesh, float delay) {
    mManager = &manager;
    mSubMesh = &mesh;
    mDelay = delay;
    mStartTime = mTextureList ? -1.0f : 0.0f;
    // A negative last time marks an instance that has not been stepped; Update and SetFramePeriod
    // both test for it.
    mLastTime = -1.0f;
    // Linked before the early returns, so an instance that finds nothing to animate still belongs
    // to the sub-mesh.
    Slot(mesh).Set(this);
    KvMaterial* material = mesh.GetMaterial();
    KvSurface* surface = DrivingSurface(mesh, mTextureList != 0);
    if (!surface || surface->mImages.empty()) {
        return;
    }
    const KvTextureProperties& properties = surface->mImages.front().mProperties;
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    if (properties.mFlipBook && !properties.mFrameNames.empty() && textures) {
        mFlipBook = 1;
        mFramePeriod = properties.mFrameTime * 1000.0f;
        mFrameCount = static_cast<uint32_t>(properties.mFrameNames.size());
        for (const KvString& name : properties.mFrameNames) {
            // A frame that is not found keeps its slot empty, and that frame leaves the layer as it is.
            mFrameSurfaces.push_back(
                textures->AcquireSurface(KvFileName(name), surface->mPerformanceType, 1));
        }
        const auto* driving =
            mTextureList ? nullptr
                         : static_cast<const KvTextureCLayer*>(material->FindLayer(KvRenderLayer::kTextureC));
        // A null layer is pushed too, so that a frame number indexes both lists. The reference
        // taken here is the one Clear gives back.
        for (KvSurface* frame : mFrameSurfaces) {
            KvRenderLayer* layer = nullptr;
            if (frame && driving) {
                const KvTextureStageValues& values = driving->mValues;
                layer = gKvRenderer->GetTextureCLayer(frame, values.mValue0, values.mValue1, values.mValue2);
            } else if (frame) {
                // One entry, as the list's first texture is drawn.
                layer = gKvRenderer->GetTextureListLayer(std::vector<KvSurface*>{frame}, {4}, {3}, {1},
                                                         {0xFFFFFFFFu});
            }
            if (layer) {
                layer->AddRef();
            }
            mFrameLayers.push_back(layer);
        }
        mesh.RefreshMaterialState();
    }
    if (properties.mUvAnimation) {
        // Type 0 moves the second coordinate set when the material also has a texture-A layer, and
        // otherwise the first.
        mUvSet = !mTextureList && material->FindLayer(KvRenderLayer::kTextureA) ? 1 : 0;
        mUvAnim = 1;
        mUvMode = properties.mUvAnimationMode;
        mUPeriod = properties.mUvPeriods[0] * 1000.0f;
        mVPeriod = properties.mUvPeriods[1] * 1000.0f;
        mRotationPeriod = properties.mUvPeriods[0] * 1000.0f;
        mesh.RefreshMaterialState();
    }
}

void SubMeshTextureAnim::Update() {
    if (!mSubMesh) {
        return;
    }
    KvSubMesh& mesh = *mSubMesh;
    const float t = sModuleTime;
    if (mTextureList && mLastTime < 0.0f) {
        mStartTime = t;
        mLastTime = t;
    }
    if (mFlipBook) {
        if (mLastTime < 0.0f) {
            mStartTime = t;
            mLastTime = t;
        }
        // Until the delay has passed the elapsed time is negative and FrameAt mirrors it: with a
        // delay of 250 ms, a 1000 ms cycle of 4 frames starts on frame 1 and reaches frame 0 as
        // the delay ends.
        const uint32_t frame = FrameAt(t - mStartTime - mDelay, mFramePeriod, mFrameCount);
        KvMaterial* material = mesh.GetMaterial();
        // A missing frame leaves mShownFrame alone, so the earlier layer stays until a frame with
        // a layer comes round.
        if (frame < mFrameLayers.size() && mFrameLayers[frame] && material &&
            mShownFrame != static_cast<int32_t>(frame)) {
            material->AddLayer(mFrameLayers[frame]);
            mShownFrame = static_cast<int32_t>(frame);
            mesh.RefreshMaterialState();
        }
    }
    if (!mUvAnim) {
        return;
    }
    const float dt = t - mLastTime;
    mLastTime = t;
    if (mUvMode == kUvScroll) {
        if (mUPeriod != 0.0f) {
            mUOffset += dt / mUPeriod;
            // An offset of exactly 1 stays, and one past it loses a single turn: 1.25 becomes
            // 0.25.
            if (mUOffset > 1.0f) {
                mUOffset -= 1.0f;
            }
        }
        if (mVPeriod != 0.0f) {
            mVOffset += dt / mVPeriod;
            if (mVOffset > 1.0f) {
                mVOffset -= 1.0f;
            }
        }
    } else if (mUvMode == kUvRotate) {
        if (mRotationPeriod != 0.0f) {
            mAngle += dt / mRotationPeriod * kTwoPi;
            if (mAngle > kTwoPi) {
                mAngle -= kTwoPi;
            }
        }
    } else {
        return;
    }
    const uint32_t corners = mesh.GetCornerCount();
    // The copy is taken before the first write and again when the corner count changes.
    // Coordinates changed elsewhere at the same count are overwritten by the next step. Corners
    // without coordinates count as (0, 0).
    if (mBaseUVs.size() != size_t{corners} * 2) {
        mBaseUVs.assign(size_t{corners} * 2, 0.0f);
        for (uint32_t k = 0; k < corners; ++k) {
            if (const float* uv = mesh.GetTexCoord(k, mUvSet)) {
                mBaseUVs[2 * k] = uv[0];
                mBaseUVs[2 * k + 1] = uv[1];
            }
        }
    }
    const float c = std::cos(mAngle);
    const float s = std::sin(mAngle);
    for (uint32_t k = 0; k < corners; ++k) {
        const float u = mBaseUVs[2 * k];
        const float v = mBaseUVs[2 * k + 1];
        if (mUvMode == kUvScroll) {
            mesh.SetTexCoord(k, u + mUOffset, v + mVOffset, mUvSet);
        } else {
            mesh.SetTexCoord(k, (u - 0.5f) * c - (v - 0.5f) * s + 0.5f,
                             (u - 0.5f) * s + (v - 0.5f) * c + 0.5f, mUvSet);
        }
    }
    // Either type: the coordinates live in the vertex data, which must be refilled to show them.
    mesh.mDirty = 1;
}

// Moves the start time so that the new period stands at the same point of its cycle. At 600 ms of
// 1000, a change to 4000 puts the start 0.6 * 4000 = 2400 ms back, and FrameAt finds 0.6 again. A
// zero or non-finite period is ignored and the old one goes on.
void SubMeshTextureAnim::SetFramePeriod(float milliseconds) {
    if (!mFlipBook || milliseconds == 0.0f || !std::isfinite(milliseconds)) {
        return;
    }
    if (mLastTime < 0.0f || mFramePeriod == 0.0f) {
        mFramePeriod = milliseconds;
        return;
    }
    // Where the cycle stands now, as a fraction, is where the new cycle stands now too.
    const float t = sModuleTime;
    const float e = t - mStartTime - mDelay;
    const float phase = std::fabs(std::fmod(e, std::fabs(mFramePeriod)) / mFramePeriod);
    // The played part is counted in frame order, so when the direction flips the phase becomes its
    // complement and the frame is kept: 0.025 forwards becomes 0.975 backwards, which is frame 0
    // of 4 in both.
    const float played = mFramePeriod >= 0.0f ? phase : 1.0f - phase;
    const float newPhase = milliseconds >= 0.0f ? played : 1.0f - played;
    mFramePeriod = milliseconds;
    mStartTime = t - mDelay - newPhase * std::fabs(milliseconds);
}

void TextureAnimInstance::ReturnToPool() {
    if (mManager) {
        mManager->GetPool<TextureAnimInstance>().Release(this);
    }
}

void TextureSetAnimInstance::ReturnToPool() {
    if (mManager) {
        mManager->GetPool<TextureSetAnimInstance>().Release(this);
    }
}

void SubMeshTextureAnim::Clear() {
    for (KvRenderLayer*& layer : mFrameLayers) {
        if (layer) {
            layer->Release();
        }
        layer = nullptr;
    }
    mFrameLayers.clear();
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    for (KvSurface*& surface : mFrameSurfaces) {
        if (surface && textures) {
            textures->ReleaseSurface(surface);
        }
        surface = nullptr;
    }
    mFrameSurfaces.clear();
    mFrameCount = 0;
    mFramePeriod = 0.0f;
    mDelay = 0.0f;
    mBaseUVs.clear();
    mUvMode = kUvScroll;
    mUPeriod = mVPeriod = mRotationPeriod = 0.0f;
    mUOffset = mVOffset = mAngle = 0.0f;
    mFlipBook = 0;
    mUvAnim = 0;
    mUvSet = 0;
    mShownFrame = -1;
    mStartTime = 0.0f;
    mLastTime = -1.0f;
    // Emptied only if the slot still holds this instance, since another may have taken it. This
    // has to come before mSubMesh is cleared, because Slot needs the sub-mesh.
    if (mSubMesh && Slot(*mSubMesh).Get() == this) {
        Slot(*mSubMesh).Set(nullptr);
    }
    mSubMesh = nullptr;
}
