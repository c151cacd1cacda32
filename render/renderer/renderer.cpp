#include "render/renderer/renderer.h"

#include "render/models/model_cache.h"

KvRenderer* gKvRenderer = nullptr;

KvRenderer::KvRenderer() : mModelCache(std::make_unique<KvModelCache>()) {}

KvRenderer::~KvRenderer() = default;

bool KvRenderer::BeginFrame() {
    ++mFrameCounter;
    return true;
}

bool KvRenderer::EndFrame(KvCamera* /*camera*/, bool /*present*/) {
    return true;
}

void KvRenderer::Flip(uint8_t& toggle) {
    toggle = toggle ? 0 : 1;
    RebuildStatsPageMask();
}

void KvRenderer::RebuildStatsPageMask() {
    mStatsPageMask = (mShowTotalStats ? 0x01u : 0u) | (mShowLevelStats ? 0x02u : 0u) |
                     (mShowActorCharacterStats ? 0x04u : 0u) | (mShowInterfaceStats ? 0x08u : 0u) |
                     (mShowEffectsStats ? 0x10u : 0u) | (mShowTextureMemoryStats ? 0x20u : 0u) |
                     (mShowSystemMemoryStats ? 0x40u : 0u) | (mShowSceneStats ? 0x80u : 0u);
}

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

void KvRenderer::SubtractTextureMemory(int32_t category, uint32_t bytes) {
    if (const int32_t slot = MemorySlot(category); slot >= 0) {
        mTextureMemory[slot] -= bytes;
    }
}

uint32_t KvRenderer::GetTextureMemory(int32_t category) const {
    const int32_t slot = MemorySlot(category);
    return slot >= 0 ? mTextureMemory[slot] : 0;
}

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

void KvRenderer::Count(Counter counter, int32_t category, uint32_t amount) {
    if (counter >= kCounterCount) {
        return;
    }
    mFrameTotals[counter] += amount;
    if (category >= 0 && category < static_cast<int32_t>(kCategoryCount)) {
        mFrameCategoryCounters[counter][category] += amount;
    }
}

void KvRenderer::ZeroFrameCounters() {
    for (uint32_t i = 0; i < kCounterCount; ++i) {
        mFrameTotals[i] = 0;
        for (uint32_t& value : mFrameCategoryCounters[i]) {
            value = 0;
        }
    }
}
