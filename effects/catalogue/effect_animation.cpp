/*
 * Prepares the texture frames of effect classes and offers small helpers for their instances.
 * LoadEffectClassAnimation reads timing and blend codes from a texture and registers its frames
 * with the manager. FillEffectClassFrames later fetches them from the same base index, and
 * EffectFlipBookFrame picks one by time. This works only if each class's base matches the places
 * taken by the classes before it.
 */
#include "effects/catalogue/effect_animation.h"

#include <cmath>

#include "effects/catalogue/effect_manager.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "render/images/image.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/objects/node.h"

void LoadEffectClassAnimation(EffectManager& manager, const char* fileName, int32_t surfaceBase,
                              int32_t modelBase, EffectClassAnimation& animation) {
    animation = {};
    animation.mSurfaceBase = surfaceBase;
    animation.mModelBase = modelBase;
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    KvSurface* surface = textures ? textures->AcquireSurface(KvFileName(fileName), 2, 1) : nullptr;
    if (!surface) {
        // A game that draws nothing (a dedicated server) has no texture manager and misses nothing.
        if (textures) {
            KvLog("LoadEffectClassAnimation: no texture [", fileName, "]; its effects end without showing");
            // Its place stays taken, empty, so that every class after it finds its own.
            manager.AddSharedSurface(KvString(fileName));
        }
        return;
    }
    const KvTextureProperties& properties = surface->mImages.front().mProperties;
    animation.mBlendSource = properties.mSrcBlend;
    animation.mBlendDestination = properties.mDestBlend;
    if (properties.mFlipBook && !properties.mFrameNames.empty()) {
        // The frame time covers the whole cycle and is in seconds: 0.4 becomes 400 ms.
        animation.mDuration = properties.mFrameTime * 1000.0f;
        animation.mFrameCount = static_cast<int32_t>(properties.mFrameNames.size());
        for (const KvString& frame : properties.mFrameNames) {
            manager.AddSharedSurface(frame);
        }
    } else {
        animation.mDuration = 1000.0f;
        animation.mFrameCount = 1;
        manager.AddSharedSurface(KvString(fileName));
    }
    // Comes last because properties refers into the surface.
    textures->ReleaseSurface(surface);
}

uint32_t EffectFlipBookFrame(float elapsed, float duration, uint32_t frameCount) {
    if (frameCount == 0 || !(duration > 0.0f)) {
        return 0;
    }
    const float at = std::fmod(elapsed, duration) / duration * static_cast<float>(frameCount);
    // fmod keeps the sign, so a negative time would give a negative value, which must not be cast
    // to unsigned. It shows frame 0 instead.
    const auto frame = static_cast<uint32_t>(at > 0.0f ? at : 0.0f);
    // Guards against rounding up to frameCount just before the wrap.
    return frame < frameCount ? frame : frameCount - 1;
}

// Rotates, scales, then moves: an unrotated owner at (5, 0, 0) with scale 2 takes (1, 0, 0) to (7,
// 0, 0).
KvVector3 EffectOwnerToWorld(const KvNode& owner, const KvVector3& offset) {
    const KvMatrix33& r = owner.GetWorldRotation();
    const float s = owner.GetWorldScale();
    const KvVector3& w = owner.GetWorldPosition();
    return KvVector3(((r(0, 0) * offset.x) + (r(0, 1) * offset.y) + (r(0, 2) * offset.z)) * s + w.x,
                     ((r(1, 0) * offset.x) + (r(1, 1) * offset.y) + (r(1, 2) * offset.z)) * s + w.y,
                     ((r(2, 0) * offset.x) + (r(2, 1) * offset.y) + (r(2, 2) * offset.z)) * s + w.z);
}

void FillEffectClassFrames(std::vector<KvRenderLayer*>& frames, EffectManager& manager,
                           const EffectClassAnimation& animation) {
    // Begin and Restore may fill the same list, so old entries go first.
    frames.clear();
    for (int32_t i = 0; i < animation.mFrameCount; ++i) {
        // Pushed without a test, so that entry i stays frame i; DecalInstance checks for null
        // before it uses one.
        frames.push_back(manager.GetSharedTextureState(animation.mSurfaceBase + i));
    }
}
