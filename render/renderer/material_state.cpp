#include "render/renderer/material_state.h"

KvMaterialState::KvMaterialState() {
    ResetStages();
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
    mMaxSimultaneousTextures = 0;
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        mAddressModeCache[stage] = 4;
        mFilterCache[stage] = 6;
        mTexCoordCache[stage] = static_cast<int32_t>(stage);
    }
}

void KvMaterialState::ApplyLightingMode(uint32_t mode) {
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
}

void KvMaterialState::BindPassTextures() {
    mPasses.mBoundStages = 0;
    const uint32_t first = mPasses.mFirstRecord;
    for (uint32_t i = first; i < mPasses.GetCount() && i - first < mMaxSimultaneousTextures; ++i) {
        if (i > first && mPasses[i].mPassStage <= mPasses[i - 1].mPassStage) {
            break;
        }
        SetStageTexture(mPasses[i].mPassStage, mPasses[i].mSurface);
        ++mPasses.mBoundStages;
    }
}

void KvMaterialState::ApplyTexcoordIndices() {
    for (uint32_t s = 0; s < mStagesUsed && s < mMaxSimultaneousTextures && s < kStageCount; ++s) {
        const int32_t index = mPasses[mPasses.mFirstRecord + s].mTexCoordIndex;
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
