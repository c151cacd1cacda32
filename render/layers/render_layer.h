#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/strings/string.h"
#include "render/images/color.h"
#include "render/materials/material_colors.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvLayerRegistry;
class KvSurface;

// One aspect of the render state, shared: the renderer's layer registry hands out one layer per
// distinct set of values, so equal state is the same layer and a change of state is a change of
// layer pointer. The last release takes it out of the registry and destroys it.
class KvRenderLayer {
public:
    enum Type : uint32_t {
        kBlend = 0,
        kTextureA = 1,
        kFillMode = 2,
        kFog = 3,
        kMaterial = 4,
        kTextureList = 5,
        kTextureC = 6,
        kColor = 7,
        kDepth = 8,
        kCullMode = 9,
        kTextureB = 10,
        kAlphaTest = 11,
        kTextureD = 12,
        kTypeCount = 13,
    };

    explicit KvRenderLayer(uint32_t type) : mType(type) {}
    virtual ~KvRenderLayer() = default;
    KvRenderLayer(const KvRenderLayer&) = delete;
    KvRenderLayer& operator=(const KvRenderLayer&) = delete;

    // The default layer of the same type: made once, with a reference of its own, so no release
    // ever destroys it.
    virtual KvRenderLayer* GetPrototype() const = 0;
    // The layer's body in a material stream (the type number before it is the material's). A
    // texture named in it is acquired at once.
    virtual bool Read(KvBinaryReader& in) = 0;
    virtual bool Write(KvBinaryWriter& out) const = 0;
    // The texture-bearing types acquire and release their surfaces; the others have none.
    virtual void AcquireTextures(uint32_t /*performanceType*/) {}
    virtual void ReleaseTextures() {}

    void AddRef() { ++mRefCount; }
    // A layer nobody referenced stays.
    void Release();

    uint32_t mType;
    uint8_t mLock = 0;
    uint32_t mRefCount = 0;
    // The registry the layer is in; null once taken out.
    KvLayerRegistry* mRegistry = nullptr;
};

// Values compare word for word: a float by its bits, a surface by identity.
inline bool KvSameWord(float a, float b) {
    uint32_t x = 0;
    uint32_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

inline bool KvSameWords(const KvColor& a, const KvColor& b) {
    return KvSameWord(a.r, b.r) && KvSameWord(a.g, b.g) && KvSameWord(a.b, b.b) && KvSameWord(a.a, b.a);
}

// The codes are the program's own, as stored in material streams; the state defaults turn them
// into the device's when they apply a layer. Enables of blend and alpha test: 0 on, 1 off.
// Factors 0 zero, 1 one, 2 source alpha, 3 its inverse, 4 source colour, 5 its inverse,
// 6 destination colour, 7 its inverse. Compare functions 0 never to 7 always.
struct KvBlendValues {
    uint32_t mEnable = 1;
    uint32_t mSource = 2;
    uint32_t mDestination = 3;
    bool operator==(const KvBlendValues&) const = default;
};

// Passes A and B: surface, addressing and filter selectors and a third value.
struct KvTexturePassValues {
    KvSurface* mSurface = nullptr;
    uint32_t mValue1 = 0;
    uint32_t mValue2 = 0;
    uint32_t mValue3 = 0xFFFFFFFFu;
    bool operator==(const KvTexturePassValues&) const = default;
};

// Fill 0 points, 1 wireframe, 2 solid; cull 0 none, 1 clockwise, 2 counter-clockwise.
struct KvModeValues {
    uint32_t mMode = 2;
    bool operator==(const KvModeValues&) const = default;
};

// The colour in 0 to 255 per component.
struct KvFogValues {
    uint32_t mMode = 0;
    uint32_t mRed = 0;
    uint32_t mGreen = 0;
    uint32_t mBlue = 0;
    float mStart = 0.0f;
    float mEnd = 1.0f;
    float mDensity = 1.0f;
    bool operator==(const KvFogValues& o) const {
        return mMode == o.mMode && mRed == o.mRed && mGreen == o.mGreen && mBlue == o.mBlue &&
               KvSameWord(mStart, o.mStart) && KvSameWord(mEnd, o.mEnd) && KvSameWord(mDensity, o.mDensity);
    }
};

struct KvMaterialValues {
    KvMaterialColors mColors = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f};
    bool operator==(const KvMaterialValues& o) const {
        return KvSameWords(mColors.mDiffuse, o.mColors.mDiffuse) &&
               KvSameWords(mColors.mAmbient, o.mColors.mAmbient) &&
               KvSameWords(mColors.mSpecular, o.mColors.mSpecular) &&
               KvSameWords(mColors.mEmissive, o.mColors.mEmissive) &&
               KvSameWord(mColors.mPower, o.mColors.mPower);
    }
};

// The texture list: one entry per texture, with its operation kind and three values.
struct KvTextureListValues {
    std::vector<KvSurface*> mSurfaces;
    std::vector<uint32_t> mKinds;
    std::vector<uint32_t> mValue1;
    std::vector<uint32_t> mValue2;
    std::vector<uint32_t> mValue3;
    bool operator==(const KvTextureListValues&) const = default;
};

// Passes C and D: the first value is carried but not applied.
struct KvTextureStageValues {
    KvSurface* mSurface = nullptr;
    uint32_t mValue0 = 0;
    uint32_t mValue1 = 0;
    uint32_t mValue2 = 0;
    bool operator==(const KvTextureStageValues&) const = default;
};

struct KvColorValues {
    uint32_t mValue = 0;
    KvColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mFactor = 1.0f;
    bool operator==(const KvColorValues& o) const {
        return mValue == o.mValue && KvSameWords(mColor, o.mColor) && KvSameWord(mFactor, o.mFactor);
    }
};

// Depth test and write: 1 on. A bias code of 1 applies the bias value.
struct KvDepthValues {
    uint32_t mEnable = 1;
    uint32_t mFunction = 3;
    uint32_t mWrite = 1;
    uint32_t mBias = 0;
    uint32_t mBiasValue = 0;
    bool operator==(const KvDepthValues&) const = default;
};

struct KvAlphaTestValues {
    uint32_t mEnable = 1;
    uint32_t mFunction = 6;
    uint8_t mReference = 0;
    bool operator==(const KvAlphaTestValues&) const = default;
};

// A layer of one type holding its values. The texture layers hold a reference on their surface
// and its name.
template <uint32_t TypeNumber, class ValueType> class KvValueLayer : public KvRenderLayer {
public:
    using Values = ValueType;
    static constexpr uint32_t kType = TypeNumber;

    KvValueLayer() : KvRenderLayer(kType) {}
    explicit KvValueLayer(const Values& values) : KvRenderLayer(kType), mValues(values) {}

    KvRenderLayer* GetPrototype() const override { return Prototype(); }
    static KvValueLayer* Prototype();
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;

    // A shared layer's values are its identity in the registry: only a temporary one reads.
    Values mValues;
};

using KvBlendLayer = KvValueLayer<KvRenderLayer::kBlend, KvBlendValues>;
using KvFillModeLayer = KvValueLayer<KvRenderLayer::kFillMode, KvModeValues>;
using KvFogLayer = KvValueLayer<KvRenderLayer::kFog, KvFogValues>;
using KvMaterialLayer = KvValueLayer<KvRenderLayer::kMaterial, KvMaterialValues>;
using KvColorLayer = KvValueLayer<KvRenderLayer::kColor, KvColorValues>;
using KvDepthLayer = KvValueLayer<KvRenderLayer::kDepth, KvDepthValues>;
using KvCullModeLayer = KvValueLayer<KvRenderLayer::kCullMode, KvModeValues>;
using KvAlphaTestLayer = KvValueLayer<KvRenderLayer::kAlphaTest, KvAlphaTestValues>;

// The layers that bear textures take a reference on each surface and keep its name.
// Made from values (the registry) they count the surfaces directly; a temporary one reads its
// names and acquires them from the texture manager, as AcquireTextures does after ReleaseTextures.
template <uint32_t TypeNumber, class ValueType>
class KvTextureLayer : public KvValueLayer<TypeNumber, ValueType> {
public:
    enum Hold : uint8_t { kHoldNone = 0, kHoldCounted = 1, kHoldAcquired = 2 };

    KvTextureLayer();
    explicit KvTextureLayer(const ValueType& values);
    ~KvTextureLayer() override;

    KvRenderLayer* GetPrototype() const override { return Prototype(); }
    static KvTextureLayer* Prototype();
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void AcquireTextures(uint32_t performanceType) override;
    void ReleaseTextures() override;

    // One per surface entry.
    std::vector<KvString> mTextureNames;
    std::vector<uint8_t> mHolds;

private:
    void ReleaseEntry(size_t index);
    void AcquireEntry(size_t index, uint32_t performanceType);
};

using KvTextureALayer = KvTextureLayer<KvRenderLayer::kTextureA, KvTexturePassValues>;
using KvTextureBLayer = KvTextureLayer<KvRenderLayer::kTextureB, KvTexturePassValues>;
using KvTextureCLayer = KvTextureLayer<KvRenderLayer::kTextureC, KvTextureStageValues>;
using KvTextureDLayer = KvTextureLayer<KvRenderLayer::kTextureD, KvTextureStageValues>;
using KvTextureListLayer = KvTextureLayer<KvRenderLayer::kTextureList, KvTextureListValues>;
