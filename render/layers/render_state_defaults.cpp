/*
 * Tracks the layer in force for each type and turns layers into renderer setter calls. PushLayers
 * and PopLayers exchange pointers between a material's list and the current slots, so the list
 * itself stores what to put back and no separate stack is needed. ApplyChanged compares a snapshot
 * with the layers sent last, by pointer alone, and passes the differing ones to KvSendLayer, which
 * converts the codes. The slots hold plain pointers and take no references, so Forget has to be
 * told of a layer before its address can be used again.
 */
#include "render/layers/render_state_defaults.h"

#include <algorithm>
#include <cstdint>

#include "render/renderer/renderer.h"

// Its constructor asks every layer type for its prototype before main, so the Prototype functions
// have to work during static initialization.
KvRenderStateDefaults gKvRenderStateDefaults;

namespace {

// Goes from a type number known at run time to the class that has it. A new layer type needs a
// case here and in KvSendLayer, and a place in both order tables below; without one here its
// current slot would be null.
KvRenderLayer* PrototypeOf(uint32_t type) {
    switch (type) {
    case KvRenderLayer::kBlend:
        return KvBlendLayer::Prototype();
    case KvRenderLayer::kTextureA:
        return KvTextureALayer::Prototype();
    case KvRenderLayer::kFillMode:
        return KvFillModeLayer::Prototype();
    case KvRenderLayer::kFog:
        return KvFogLayer::Prototype();
    case KvRenderLayer::kMaterial:
        return KvMaterialLayer::Prototype();
    case KvRenderLayer::kTextureList:
        return KvTextureListLayer::Prototype();
    case KvRenderLayer::kTextureC:
        return KvTextureCLayer::Prototype();
    case KvRenderLayer::kColor:
        return KvColorLayer::Prototype();
    case KvRenderLayer::kDepth:
        return KvDepthLayer::Prototype();
    case KvRenderLayer::kCullMode:
        return KvCullModeLayer::Prototype();
    case KvRenderLayer::kTextureB:
        return KvTextureBLayer::Prototype();
    case KvRenderLayer::kAlphaTest:
        return KvAlphaTestLayer::Prototype();
    case KvRenderLayer::kTextureD:
        return KvTextureDLayer::Prototype();
    default:
        return nullptr;
    }
}

// The device's codes (see KvRenderStateApplier) for the program's; 0 sends nothing.
uint32_t DeviceBlendFactor(uint32_t code) {
    // Zero, one, source alpha and its inverse, source colour and its inverse, destination colour
    // and its inverse; the two "both" factors stand for source alpha and its inverse.
    static const uint32_t kFactors[] = {1, 2, 5, 6, 3, 4, 9, 10, 5, 6};
    // Codes 2 and 3 give 5 and 6, and so do 8 and 9. The bound keeps a code from a damaged stream
    // from reading past the ten entries.
    return code < 10 ? kFactors[code] : 0;
}

// The device numbers the same eight functions from 1, so code 3 becomes 4.
uint32_t DeviceCompare(uint32_t code) {
    return code < 8 ? code + 1 : 0;
}

// Serves fill and cull alike, as both have three codes in the device's order, one lower: fill 2
// becomes 3, cull 0 becomes 1.
uint32_t DeviceMode(uint32_t code) {
    return code < 3 ? code + 1 : 0;
}

// The cast is unchecked, so the caller must have matched mType to Layer first. The reference
// points into the layer, and so do the addresses handed to the setters.
template <class Layer> const typename Layer::Values& ValuesOf(KvRenderLayer* layer) {
    return static_cast<Layer*>(layer)->mValues;
}

// Equal-length arrays: a list whose value arrays are shorter than its surfaces sends that many.
uint32_t ListCount(const KvTextureListValues& v) {
    // With 3 surfaces, 3 kinds and 2 first values the count is 2, and one empty array makes it 0.
    // The surfaces start the count because their element type keeps them out of the loop's list.
    size_t count = v.mSurfaces.size();
    for (const auto* words : {&v.mKinds, &v.mValue1, &v.mValue2, &v.mValue3}) {
        count = std::min(count, words->size());
    }
    return static_cast<uint32_t>(count);
}

} // namespace

// Without a renderer, or for a null layer or an unknown type, nothing is sent. Codes that need
// converting go into locals, whose addresses hold for the length of the setter call.
void KvSendLayer(KvRenderLayer* layer) {
    KvRenderer* renderer = gKvRenderer;
    if (!renderer || !layer) {
        return;
    }
    switch (layer->mType) {
    case KvRenderLayer::kBlend: {
        const auto& v = ValuesOf<KvBlendLayer>(layer);
        // Only the codes 0 and 1 are sent, with their sense turned round for the device. The
        // defaults 1, 2, 3 go out as 0, 5, 6: blending off, with the factors set all the same.
        if (v.mEnable <= 1) {
            const uint32_t enable = v.mEnable == 0 ? 1 : 0;
            const uint32_t source = DeviceBlendFactor(v.mSource);
            const uint32_t destination = DeviceBlendFactor(v.mDestination);
            renderer->ApplyBlend(&enable, &source, &destination);
        }
        break;
    }
    case KvRenderLayer::kAlphaTest: {
        const auto& v = ValuesOf<KvAlphaTestLayer>(layer);
        if (v.mEnable <= 1) {
            const uint32_t enable = v.mEnable == 0 ? 1 : 0;
            const uint32_t function = DeviceCompare(v.mFunction);
            // Widened from the stored byte, since the setter takes the address of a 32-bit value.
            const uint32_t reference = v.mReference;
            renderer->ApplyAlphaTest(&enable, &function, &reference);
        }
        break;
    }
    case KvRenderLayer::kTextureA: {
        const auto& v = ValuesOf<KvTextureALayer>(layer);
        renderer->SetTexturePassA(v.mSurface, &v.mValue1, &v.mValue2, v.mValue3);
        break;
    }
    case KvRenderLayer::kTextureB: {
        const auto& v = ValuesOf<KvTextureBLayer>(layer);
        renderer->SetTexturePassB(v.mSurface, &v.mValue1, &v.mValue2, v.mValue3);
        break;
    }
    case KvRenderLayer::kTextureC: {
        const auto& v = ValuesOf<KvTextureCLayer>(layer);
        renderer->SetTexturePassC(v.mSurface, v.mValue0, &v.mValue1, &v.mValue2);
        break;
    }
    case KvRenderLayer::kTextureD: {
        const auto& v = ValuesOf<KvTextureDLayer>(layer);
        renderer->SetTexturePassD(v.mSurface, v.mValue0, &v.mValue1, &v.mValue2);
        break;
    }
    case KvRenderLayer::kFillMode: {
        const uint32_t mode = DeviceMode(ValuesOf<KvFillModeLayer>(layer).mMode);
        renderer->ApplyFillMode(&mode);
        break;
    }
    case KvRenderLayer::kCullMode: {
        const uint32_t mode = DeviceMode(ValuesOf<KvCullModeLayer>(layer).mMode);
        renderer->ApplyCullMode(&mode);
        break;
    }
    case KvRenderLayer::kFog: {
        const auto& v = ValuesOf<KvFogLayer>(layer);
        // Converted but not scaled: a red of 255 arrives as 255.0, not as 1.0.
        renderer->ApplyFog(&v.mMode, static_cast<float>(v.mRed), static_cast<float>(v.mGreen),
                           static_cast<float>(v.mBlue), v.mStart, v.mEnd, v.mDensity);
        break;
    }
    case KvRenderLayer::kMaterial:
        renderer->ApplyLightingMaterial(&ValuesOf<KvMaterialLayer>(layer).mColors);
        break;
    case KvRenderLayer::kTextureList: {
        const auto& v = ValuesOf<KvTextureListLayer>(layer);
        const uint32_t count = ListCount(v);
        // An empty list goes out as a null surface pointer with count 0. Otherwise every array has
        // at least `count` elements, because ListCount took the shortest.
        renderer->SetTextureList(count ? v.mSurfaces.data() : nullptr, v.mKinds.data(), v.mValue1.data(),
                                 v.mValue2.data(), v.mValue3.data(), count);
        break;
    }
    case KvRenderLayer::kColor: {
        const auto& v = ValuesOf<KvColorLayer>(layer);
        renderer->SetLayerColor(&v.mValue, &v.mColor, v.mFactor);
        break;
    }
    case KvRenderLayer::kDepth: {
        const auto& v = ValuesOf<KvDepthLayer>(layer);
        const uint32_t function = DeviceCompare(v.mFunction);
        // A bias value of 2 is sent as 2 under code 1 and as 0 under code 0. Enable and write go
        // through as they are, as here 1 already means on.
        const uint32_t bias = v.mBias == 1 ? v.mBiasValue : 0;
        renderer->ApplyDepth(&v.mEnable, &function, &v.mWrite, &bias, 0);
        break;
    }
    default:
        break;
    }
}

KvRenderStateDefaults::KvRenderStateDefaults() {
    // Fills the thirteen real types. mApplied stays null, so until a Reset the first ApplyChanged
    // finds every layer different.
    for (uint32_t type = 0; type < KvRenderLayer::kTypeCount; ++type) {
        mCurrent[type] = PrototypeOf(type);
    }
}

void KvRenderStateDefaults::Reset() {
    // Marks the prototypes as applied without sending them, which is true of the device only if
    // they are sent as well, as Apply does. The mHeld counts are left alone.
    for (uint32_t type = 0; type < KvRenderLayer::kTypeCount; ++type) {
        mCurrent[type] = PrototypeOf(type);
        mApplied[type] = mCurrent[type];
    }
}

void KvRenderStateDefaults::Apply() {
    Reset();
    static const uint32_t kOrder[] = {
        KvRenderLayer::kBlend,    KvRenderLayer::kAlphaTest, KvRenderLayer::kTextureA,
        KvRenderLayer::kTextureB, KvRenderLayer::kFillMode,  KvRenderLayer::kCullMode,
        KvRenderLayer::kFog,      KvRenderLayer::kMaterial,  KvRenderLayer::kTextureList,
        KvRenderLayer::kTextureC, KvRenderLayer::kColor,     KvRenderLayer::kDepth,
        KvRenderLayer::kTextureD,
    };
    for (uint32_t type : kOrder) {
        KvSendLayer(mCurrent[type]);
    }
}

void KvRenderStateDefaults::PushLayers(KvLayerList& list) {
    for (KvLayerList::Node* node = list.Begin(); node; node = node->mNext) {
        // A null node gets 15, which the range test below rejects together with unknown types, so
        // one check covers both.
        const uint32_t type = node->mValue ? node->mValue->mType : kSlotCount;
        if (type >= KvRenderLayer::kTypeCount) {
            continue;
        }
        // The lock is read from the current layer, not from the one being pushed: a locked layer
        // can be pushed, and from then on refuses others of its type.
        if (mCurrent[type] && mCurrent[type]->mLock) {
            ++mHeld[type];
        } else {
            // With P current and X in the node, X becomes current and the node keeps P. Until the
            // pop the list therefore holds the outer layers, not the material's own.
            std::swap(node->mValue, mCurrent[type]);
        }
    }
}

void KvRenderStateDefaults::PopLayers(KvLayerList& list) {
    // Walks forward like the push, which is right only with at most one swapped layer per type.
    // With X and then Y of one type pushed over P, popping in this order would leave X current
    // instead of P.
    for (KvLayerList::Node* node = list.Begin(); node; node = node->mNext) {
        const uint32_t type = node->mValue ? node->mValue->mType : kSlotCount;
        if (type >= KvRenderLayer::kTypeCount) {
            continue;
        }
        // The count tells a refused push from a locked layer that was itself pushed. If X arrives
        // locked, mHeld is 0 and its own pop swaps it out; a child refused in between raises the
        // count to 1, and the child's pop takes it back to 0 first.
        if (mCurrent[type] && mCurrent[type]->mLock && mHeld[type] > 0) {
            --mHeld[type];
        } else {
            std::swap(node->mValue, mCurrent[type]);
        }
    }
}

// Compares addresses and reads nothing from the layer. A cleared mApplied slot makes the next
// layer of that type count as changed. Material lists that hold the layer are not searched.
void KvRenderStateDefaults::Forget(const KvRenderLayer* layer) {
    for (uint32_t type = 0; type < KvRenderLayer::kTypeCount; ++type) {
        if (mApplied[type] == layer) {
            mApplied[type] = nullptr;
        }
        if (mCurrent[type] == layer) {
            mCurrent[type] = PrototypeOf(type);
        }
    }
}

void KvRenderStateDefaults::ApplyChanged(KvRenderLayer* const layers[kSlotCount]) {
    // Most draws repeat the state of the one before: one branch-free look at all thirteen
    // answers those, and only a changed snapshot walks the types in their order.
    uintptr_t differs = 0;
    for (uint32_t type = 0; type < KvRenderLayer::kTypeCount; ++type) {
        // The XOR is zero only for equal pointers, and the OR keeps any bit that differs: 0x1000
        // against 0x1040 leaves 0x40.
        differs |= reinterpret_cast<uintptr_t>(layers[type]) ^ reinterpret_cast<uintptr_t>(mApplied[type]);
    }
    if (differs == 0) {
        return;
    }
    static constexpr uint32_t kOrder[] = {
        KvRenderLayer::kTextureC,    KvRenderLayer::kBlend,    KvRenderLayer::kAlphaTest,
        KvRenderLayer::kTextureA,    KvRenderLayer::kTextureB, KvRenderLayer::kFillMode,
        KvRenderLayer::kCullMode,    KvRenderLayer::kFog,      KvRenderLayer::kMaterial,
        KvRenderLayer::kTextureList, KvRenderLayer::kColor,    KvRenderLayer::kDepth,
        KvRenderLayer::kTextureD,
    };
    for (uint32_t type : kOrder) {
        if (layers[type] != mApplied[type]) {
            // Recorded whether or not KvSendLayer finds a renderer. Apply is the call that sends
            // regardless of what is recorded here.
            mApplied[type] = layers[type];
            KvSendLayer(layers[type]);
        }
    }
}
