/*
 * Spreads the texture passes of a draw over device passes and sends the stage set-up of each to
 * the device. ApplyLightingMode settles the colour modulation and then runs PlanPasses, which
 * writes the stage numbers that BindPassTextures later reads. The count of bound stages, copied by
 * SetStagesUsed, limits the Apply methods, so they have to run after both. NextPass repeats this
 * sequence for the later device passes. Surface requests go to the streaming queue, which may be
 * absent.
 */
#include "render/renderer/material_state.h"

#include "render/renderer/primitive_drawer.h"
#include "render/renderer/streaming_queue.h"
#include "render/surfaces/surface.h"

KvMaterialState::KvMaterialState() {
    ResetStages();
}

// Defaulted here because the header only forward-declares the queue, and destroying the unique_ptr
// needs the complete type.
KvMaterialState::~KvMaterialState() = default;

void KvMaterialState::SetStreamingQueue(std::unique_ptr<KvStreamingQueue> queue) {
    mStreamingQueue = std::move(queue);
}

bool KvMaterialState::QueueSurface(KvSurface* surface) {
    if (!surface || surface->mQueued) {
        return true;
    }
    return mStreamingQueue && mStreamingQueue->Touch(surface);
}

bool KvMaterialState::RemoveSurface(KvSurface* surface) {
    if (surface && mStreamingQueue) {
        mStreamingQueue->Remove(surface);
    }
    return true;
}

bool KvMaterialState::RemoveAllSurfaces() {
    if (mStreamingQueue) {
        mStreamingQueue->RemoveAll();
    }
    return true;
}

bool KvMaterialState::ReleaseDeviceTextures() {
    if (mStreamingQueue) {
        mStreamingQueue->ReleaseAllDeviceTextures();
    }
    ResetDeviceStages();
    return true;
}

bool KvMaterialState::GetTextureMemory(uint32_t* total, uint32_t* free) const {
    if (!mStreamingQueue) {
        *total = 0;
        *free = 0;
        return false;
    }
    return mStreamingQueue->GetMemory(total, free);
}

void KvMaterialState::ResetStages() {
    mPassA.mKind = 0;
    mPassB.mKind = 2;
    mPassC.mKind = 4;
    mPassD.mKind = 3;
    mPassA.mEnabled = 0;
    mPassB.mEnabled = 0;
    mPassC.mEnabled = 0;
    mTextureList.mEnabled = 0;
    mPassD.mEnabled = 0;
    mMaxBlendStages = 0;
    // While this is zero, PlanPasses leaves a list of several records unplanned and
    // BindPassTextures binds nothing, so the limit has to be set again after a reset.
    mMaxSimultaneousTextures = 0;
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        mAddressModeCache[stage] = 4;
        mFilterCache[stage] = 6;
        mTexCoordCache[stage] = static_cast<int32_t>(stage);
    }
}

void KvMaterialState::ApplyLightingMode(uint32_t mode) {
    // Cleared first, so mode 2 and unknown modes end without modulation. PlanPasses reads the
    // flag, so it runs last.
    mColorModulation = 0;
    switch (mode) {
    case 0:
    case 1:
        mLighting = 0;
        SetDeviceLighting(false);
        mColorModulation = mLayerColorValue != 0 || mLayerColor.r != 1.0f || mLayerColor.g != 1.0f ||
                           mLayerColor.b != 1.0f || mLayerColorFactor != 1.0f;
        break;
    case 3:
        mLighting = 1;
        SetDeviceLighting(true);
        mColorModulation = 1;
        break;
    default:
        break;
    }
    PlanPasses();
}

namespace {

// Whether record q may be the second stage of record p's device pass.
bool Combines(const KvTexturePass& p, const KvTexturePass& q) {
    // The flag on either record keeps the two apart, whatever their operations.
    if (p.mNoCombine || q.mNoCombine) {
        return false;
    }
    switch (p.mOperation) {
    case 0:
    case 1:
    case 8:
    case 9:
        return q.mOperation <= 7;
    case 2:
    case 10:
        return q.mOperation == 2;
    case 3:
    case 4:
    case 6:
    case 7:
    case 11:
    case 12:
        return q.mOperation == 3 || q.mOperation == 4 || q.mOperation == 6 || q.mOperation == 7;
    default:
        return false;
    }
}

} // namespace

void KvMaterialState::PlanPasses() {
    uint32_t passes = 0;
    const uint32_t n = mPasses.GetCount();
    auto start = [&](uint32_t record) {
        mPasses[record].mPassStage = 0;
        ++passes;
    };
    // Joins the pass of the record before; the pass is full then.
    auto join = [&](uint32_t record) { mPasses[record].mPassStage = 1; };
    // An empty list still counts as one pass, and a single record needs no stage limit.
    if (n <= 1) {
        if (n == 1) {
            mPasses[0].mPassStage = 0;
        }
        passes = 1;
    } else if (mMaxSimultaneousTextures == 1) {
        for (uint32_t record = 0; record < n; ++record) {
            start(record);
        }
    } else if (mMaxSimultaneousTextures == 2) {
        const bool a = mPassCounts[kPassCountA] != 0;
        const bool b = mPassCounts[kPassCountB] != 0;
        uint32_t i = 0;
        bool open = false;
        if (a) {
            start(0);
            open = true;
            i = 1;
        }
        if (b && i < n) {
            if (open && Combines(mPasses[i - 1], mPasses[i])) {
                join(i);
                open = false;
            } else {
                start(i);
                open = true;
            }
            ++i;
        }
        // The record after A and B may join only when exactly one of them is present. With both,
        // it starts a pass even if B's pass still has room.
        if (i < n) {
            if (open && a != b && Combines(mPasses[i - 1], mPasses[i])) {
                join(i);
                open = false;
            } else {
                start(i);
                open = true;
            }
            ++i;
        }
        for (; i < n; ++i) {
            if (open && Combines(mPasses[i - 1], mPasses[i])) {
                join(i);
                open = false;
            } else {
                start(i);
                // Under colour modulation a pass started here stays at one stage. Operations 3, 4,
                // 6, 7 without A or B get stages 0, 1, 0, 1 unmodulated, but 0, 1, 0, 0 modulated,
                // because the first pass was opened above.
                open = !mColorModulation;
            }
        }
    } else {
        // Returns before the counter is written, so the drawer keeps its old value.
        return;
    }
    if (mDrawer) {
        mDrawer->mPassCounter = passes;
    }
}

void KvMaterialState::BindPassTextures() {
    mPasses.mBoundStages = 0;
    const uint32_t first = mPasses.mFirstRecord;
    for (uint32_t i = first; i < mPasses.GetCount() && i - first < mMaxSimultaneousTextures; ++i) {
        // Stages rise within a device pass, so one that does not rise marks the next pass. With
        // stages 0, 1, 0 the loop binds two records and stops at the third.
        if (i > first && mPasses[i].mPassStage <= mPasses[i - 1].mPassStage) {
            break;
        }
        if (mStreamingQueue && mPasses[i].mSurface) {
            mStreamingQueue->Touch(mPasses[i].mSurface);
        }
        SetStageTexture(mPasses[i].mPassStage, mPasses[i].mSurface);
        ++mPasses.mBoundStages;
    }
}

void KvMaterialState::ApplyTexcoordIndices() {
    for (uint32_t s = 0; s < mStagesUsed && s < mMaxSimultaneousTextures && s < kStageCount; ++s) {
        const int32_t index = mPasses[mPasses.mFirstRecord + s].mTexCoordIndex;
        // An index of -1 is sent on every call, even when the cache already holds it.
        if (index != mTexCoordCache[s] || mTexCoordCache[s] == -1) {
            mTexCoordCache[s] = index;
            SetStageTexcoordIndex(s, index);
        }
    }
}

void KvMaterialState::ApplyAddressModes() {
    for (uint32_t s = 0; s < mStagesUsed && s < mMaxSimultaneousTextures && s < kStageCount; ++s) {
        const uint32_t value = mPasses[mPasses.mFirstRecord + s].mValue1;
        if (value != mAddressModeCache[s]) {
            mAddressModeCache[s] = value;
            SetStageAddressMode(s, value);
        }
    }
}

void KvMaterialState::ApplyFilters() {
    for (uint32_t s = 0; s < mStagesUsed && s < mMaxSimultaneousTextures && s < kStageCount; ++s) {
        const uint32_t value = mPasses[mPasses.mFirstRecord + s].mValue2;
        if (value != mFilterCache[s]) {
            mFilterCache[s] = value;
            SetStageFilter(s, value);
        }
    }
}

bool KvMaterialState::NextPass() {
    uint32_t next = mPasses.mFirstRecord + 1;
    // Skips the records that joined the current pass. If none is left, mFirstRecord stays as it
    // was.
    while (next < mPasses.GetCount() && mPasses[next].mPassStage != 0) {
        ++next;
    }
    if (next >= mPasses.GetCount()) {
        return false;
    }
    // Moved before BeginPass, since the blend, the binding and the Apply methods all work from
    // this record.
    mPasses.mFirstRecord = next;
    BeginPass();
    BindPassTextures();
    SetStagesUsed();
    ApplyTexcoordIndices();
    ApplyAddressModes();
    ApplyFilters();
    CommitStages();
    return true;
}
