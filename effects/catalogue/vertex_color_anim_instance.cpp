/*
 * Tints a sub-mesh's corners by a colour that moves between timed keys. The instances share one
 * frame time, set before they are stepped. Update turns it into an age, then either hands the
 * instance back to its pool or writes the corners' packed colours. Clear empties the keys and
 * unlinks the sub-mesh.
 */
#include "effects/catalogue/vertex_color_anim_instance.h"

#include <algorithm>

#include "effects/catalogue/effect_manager.h"
#include "render/objects/sub_mesh.h"

float VertexColorAnimInstance::sModuleTime = 0.0f;

KvColor VertexColorAnimInstance::ColorAt(float k) const {
    // The count may claim more keys than were filled: only keys with both a time and a colour count.
    const size_t keys = std::min<size_t>({mKeyCount, mKeyColors.size(), mKeyTimes.size()});
    if (keys == 0) {
        return KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    for (size_t i = 0; i + 1 < keys; ++i) {
        const float from = mKeyTimes[i];
        const float to = mKeyTimes[i + 1];
        if (from <= k && k <= to) {
            // Two keys at the same time would divide by zero, so the earlier one's colour is
            // taken.
            const float f = to > from ? (k - from) / (to - from) : 0.0f;
            const KvColor& a = mKeyColors[i];
            const KvColor& b = mKeyColors[i + 1];
            return KvColor(a.r * (1.0f - f) + b.r * f, a.g * (1.0f - f) + b.g * f, a.b * (1.0f - f) + b.b * f,
                           a.a * (1.0f - f) + b.a * f);
        }
    }
    // Reached with a single key, or with k before the first or past the last key.
    return mKeyColors[0];
}

void VertexColorAnimInstance::Update() {
    const float t = sModuleTime;
    // Negative means not yet stepped: the age counts from the first Update, not from creation.
    if (mStartTime < 0.0f) {
        mStartTime = t;
    }
    const float e = t - mStartTime;
    if (mHold == 0 && e > mDuration + mDelay) {
        ReturnToPool();
        return;
    }
    if (!mSubMesh) {
        return;
    }
    const KvColor tint = ColorAt(std::max(0.0f, e - mDelay));
    KvSubMesh& mesh = *mSubMesh;
    for (uint32_t corner = 0; corner < mesh.GetCornerCount(); ++corner) {
        if (const KvColor* own = mesh.GetColor(corner)) {
            // The own colours are only read, so tints do not compound from frame to frame.
            mesh.SetPackedColor(corner, KvPackColor(KvColor(own->r * tint.r, own->g * tint.g, own->b * tint.b,
                                                            own->a * tint.a)));
        }
    }
    mesh.mDirty = 1;
}

void VertexColorAnimInstance::ReturnToPool() {
    if (mManager) {
        mManager->GetPool<VertexColorAnimInstance>().Release(this);
    }
}

void VertexColorAnimInstance::Clear() {
    mKeyCount = 0;
    mKeyColors.clear();
    mKeyTimes.clear();
    mDuration = 0.0f;
    mDelay = 0.0f;
    mHold = 0;
    mStartTime = -1.0f;
    // A newer animation may hold the link by now; only this one's own link is cut.
    if (mSubMesh && mSubMesh->mVertexColorAnim.Get() == this) {
        mSubMesh->mVertexColorAnim.Set(nullptr);
    }
    mSubMesh = nullptr;
}
