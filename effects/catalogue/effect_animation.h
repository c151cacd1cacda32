#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"

class EffectManager;
class KvNode;
class KvRenderLayer;

// What a class holds once its loader has read its texture: the flip-book's frames and timing, and
// how the frames blend over what is behind them.
struct EffectClassAnimation {
    int32_t mSurfaceBase = 0;
    int32_t mModelBase = 0;
    float mDuration = 0.0f;
    int32_t mFrameCount = 0;
    uint32_t mBlendSource = 0;
    uint32_t mBlendDestination = 0;
};

// The class's texture read into `animation`: its frames become shared surfaces from
// `surfaceBase` on (one, the texture itself, when it is no flip-book). A texture that does not
// load leaves no frame, and one line.
void LoadEffectClassAnimation(EffectManager& manager, const char* fileName, int32_t surfaceBase,
                              int32_t modelBase, EffectClassAnimation& animation);

// The frame of a flip-book of `frameCount` frames over `duration` ms, `elapsed` ms after it began
// to show; 0 when there is no frame to show or no time to show it in.
uint32_t EffectFlipBookFrame(float elapsed, float duration, uint32_t frameCount);

// Where a point given in the owner's frame stands in the world now.
KvVector3 EffectOwnerToWorld(const KvNode& owner, const KvVector3& offset);

// The class's frames as shared texture states, in order (null where a frame did not load).
void FillEffectClassFrames(std::vector<KvRenderLayer*>& frames, EffectManager& manager,
                           const EffectClassAnimation& animation);
