#pragma once

#include <cstdint>

// Texture categories: the size classes of power-of-two surfaces, 0 to 275, larger areas having
// larger numbers. Surfaces of one category take the same device memory, so the streaming queue
// recycles textures between them.
constexpr uint32_t kKvTextureCategoryCount = 276;
constexpr uint32_t kKvNoTextureCategory = 0xFFFFFFFF;

// kKvNoTextureCategory for a side that is not a power of two, is above 2048, or is 2048 with
// the other side below 8.
uint32_t KvFindTextureCategory(uint32_t width, uint32_t height, bool mipMapped);
