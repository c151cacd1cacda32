/*
 * Shares render layers: a request for given values returns the registered layer that matches, or
 * makes and registers a new one. Each layer class has its own list, and the FindOrCreate methods
 * for the classes go through one template that searches the list picked by ListOf. Texture layers
 * can be looked up by surface or by name, both over the same list. The back pointer mRegistry is
 * set on registering and cleared on removal. Reference counts are read here but not changed: the
 * destructor deletes layers with a count of zero and lets the rest live on unregistered.
 */
#include "render/layers/layer_registry.h"

#include <new>
#include <type_traits>

#include "foundation/memory/fatal_allocation.h"
#include "render/layers/render_state_defaults.h"
#include "render/surfaces/surface.h"

namespace {

// An unset name and an empty one are the same key.
bool SameName(const KvString& a, const KvString& b) {
    return (a.IsEmpty() && b.IsEmpty()) || a == b;
}

// A missing entry counts as 0, so a caller's list may be shorter than the number of textures: for
// two textures {7} and {7, 0} mean the same.
uint32_t ValueAt(const std::vector<uint32_t>& values, size_t i) {
    return i < values.size() ? values[i] : 0;
}

// The two value structs number their fields differently, from 1 here and from 0 in the overload
// below. The overloads hide this from the templates that serve the four single-texture layer
// classes.
void SetStage(KvTexturePassValues& v, uint32_t value1, uint32_t value2, uint32_t value3) {
    v.mValue1 = value1;
    v.mValue2 = value2;
    v.mValue3 = value3;
}

void SetStage(KvTextureStageValues& v, uint32_t value1, uint32_t value2, uint32_t value3) {
    v.mValue0 = value1;
    v.mValue1 = value2;
    v.mValue2 = value3;
}

// Must use the same field mapping as SetStage; otherwise a layer just made would not match the
// request that made it, and repeats would add more.
bool SameStage(const KvTexturePassValues& v, uint32_t value1, uint32_t value2, uint32_t value3) {
    return v.mValue1 == value1 && v.mValue2 == value2 && v.mValue3 == value3;
}

bool SameStage(const KvTextureStageValues& v, uint32_t value1, uint32_t value2, uint32_t value3) {
    return v.mValue0 == value1 && v.mValue1 == value2 && v.mValue2 == value3;
}

// Entry i of a registered list layer against the caller's values A to D.
bool SameListValues(const KvTextureListValues& v, size_t i, const std::vector<uint32_t>& a,
                    const std::vector<uint32_t>& b, const std::vector<uint32_t>& c,
                    const std::vector<uint32_t>& d) {
    return ValueAt(v.mKinds, i) == ValueAt(a, i) && ValueAt(v.mValue1, i) == ValueAt(b, i) &&
           ValueAt(v.mValue2, i) == ValueAt(c, i) && ValueAt(v.mValue3, i) == ValueAt(d, i);
}

// Builds the values of a list layer with every vector exactly `count` long: short input is filled
// with zeros and surplus entries are dropped. Surfaces start as null; the lookup by surface
// replaces them, the lookup by name leaves them so.
KvTextureListValues ListValues(size_t count, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                               const std::vector<uint32_t>& c, const std::vector<uint32_t>& d) {
    KvTextureListValues values;
    values.mSurfaces.assign(count, nullptr);
    values.mKinds.resize(count);
    values.mValue1.resize(count);
    values.mValue2.resize(count);
    values.mValue3.resize(count);
    for (size_t i = 0; i < count; ++i) {
        values.mKinds[i] = ValueAt(a, i);
        values.mValue1[i] = ValueAt(b, i);
        values.mValue2[i] = ValueAt(c, i);
        values.mValue3[i] = ValueAt(d, i);
    }
    return values;
}

// Uses the non-throwing new, so a failed allocation of the layer shows as null and ends in
// KvFatalOutOfMemory rather than in std::bad_alloc.
template <class Layer, class... Args> Layer* MakeLayer(Args&&... args) {
    auto* layer = new (std::nothrow) Layer(std::forward<Args>(args)...);
    if (!layer) {
        KvFatalOutOfMemory("KvLayerRegistry::FindOrCreate");
    }
    return layer;
}

} // namespace

// Picks the list at compile time from the layer class. A class without a branch ends at the
// static_assert and does not compile, whereas the switches in Remove and GetCount and the calls in
// the destructor have to be extended by hand for a new class.
template <class Layer> KvSList<Layer*>& KvLayerRegistry::ListOf() {
    if constexpr (std::is_same_v<Layer, KvBlendLayer>) {
        return mBlendLayers;
    } else if constexpr (std::is_same_v<Layer, KvTextureALayer>) {
        return mTextureALayers;
    } else if constexpr (std::is_same_v<Layer, KvFillModeLayer>) {
        return mFillModeLayers;
    } else if constexpr (std::is_same_v<Layer, KvFogLayer>) {
        return mFogLayers;
    } else if constexpr (std::is_same_v<Layer, KvMaterialLayer>) {
        return mMaterialLayers;
    } else if constexpr (std::is_same_v<Layer, KvTextureListLayer>) {
        return mTextureListLayers;
    } else if constexpr (std::is_same_v<Layer, KvTextureCLayer>) {
        return mTextureCLayers;
    } else if constexpr (std::is_same_v<Layer, KvColorLayer>) {
        return mColorLayers;
    } else if constexpr (std::is_same_v<Layer, KvDepthLayer>) {
        return mDepthLayers;
    } else if constexpr (std::is_same_v<Layer, KvCullModeLayer>) {
        return mCullModeLayers;
    } else if constexpr (std::is_same_v<Layer, KvTextureBLayer>) {
        return mTextureBLayers;
    } else if constexpr (std::is_same_v<Layer, KvAlphaTestLayer>) {
        return mAlphaTestLayers;
    } else {
        static_assert(std::is_same_v<Layer, KvTextureDLayer>);
        return mTextureDLayers;
    }
}

// Walks the list from the front and returns the first layer `matches` accepts; otherwise `fill`
// makes one, which goes to the end. The two callables must agree: what `fill` builds has to
// satisfy `matches`, or the same request would grow the list each time. The reference count is
// left alone, so a layer nobody has counted a reference on is deleted with the registry.
template <class Layer, class Matches, class Fill>
Layer* KvLayerRegistry::FindOrCreate(Matches matches, Fill fill) {
    KvSList<Layer*>& list = ListOf<Layer>();
    for (auto* node = list.Begin(); node; node = node->mNext) {
        if (matches(*node->mValue)) {
            return node->mValue;
        }
    }
    Layer* made = fill();
    made->mRegistry = this;
    list.Append(made);
    return made;
}

template <class Layer>
Layer* KvLayerRegistry::FindOrCreatePass(KvSurface* surface, uint32_t value1, uint32_t value2,
                                         uint32_t value3) {
    return FindOrCreate<Layer>(
        [&](const Layer& layer) {
            // A null surface asks for a layer without a texture, so a layer that has a name but no
            // surface is passed over. For a surface that is not null the name does not matter.
            return layer.mValues.mSurface == surface && SameStage(layer.mValues, value1, value2, value3) &&
                   (surface || layer.mTextureNames[0].IsEmpty());
        },
        [&] {
            typename Layer::Values values;
            values.mSurface = surface;
            SetStage(values, value1, value2, value3);
            return MakeLayer<Layer>(values);
        });
}

// The key is the name and the three values. The surface is not compared, so a named layer is still
// found once a surface has been set in it.
template <class Layer>
Layer* KvLayerRegistry::FindOrCreatePassByName(const KvString& name, uint32_t value1, uint32_t value2,
                                               uint32_t value3) {
    return FindOrCreate<Layer>(
        [&](const Layer& layer) {
            return SameName(layer.mTextureNames[0], name) && SameStage(layer.mValues, value1, value2, value3);
        },
        [&] {
            // Starts from a default-made layer, since the name is not passed with the values. Both
            // are set before FindOrCreate appends the layer, so the list receives it finished.
            Layer* layer = MakeLayer<Layer>();
            SetStage(layer->mValues, value1, value2, value3);
            layer->mTextureNames[0] = name;
            return layer;
        });
}

KvBlendLayer* KvLayerRegistry::FindOrCreateBlendLayer(uint32_t enable, uint32_t source,
                                                      uint32_t destination) {
    // One values object serves both the comparison and the construction, so the two cannot
    // disagree. The other layers without textures follow the same pattern.
    const KvBlendValues values{enable, source, destination};
    return FindOrCreate<KvBlendLayer>([&](const KvBlendLayer& layer) { return layer.mValues == values; },
                                      [&] { return MakeLayer<KvBlendLayer>(values); });
}

KvAlphaTestLayer* KvLayerRegistry::FindOrCreateAlphaTestLayer(uint32_t enable, uint32_t function,
                                                              uint8_t reference) {
    const KvAlphaTestValues values{enable, function, reference};
    return FindOrCreate<KvAlphaTestLayer>(
        [&](const KvAlphaTestLayer& layer) { return layer.mValues == values; },
        [&] { return MakeLayer<KvAlphaTestLayer>(values); });
}

// The four surface lookups differ just in the layer class, and thus in the list: equal arguments
// to A and B give two separate layers.
KvTextureALayer* KvLayerRegistry::FindOrCreateTextureALayer(KvSurface* surface, uint32_t value1,
                                                            uint32_t value2, uint32_t value3) {
    return FindOrCreatePass<KvTextureALayer>(surface, value1, value2, value3);
}

KvTextureBLayer* KvLayerRegistry::FindOrCreateTextureBLayer(KvSurface* surface, uint32_t value1,
                                                            uint32_t value2, uint32_t value3) {
    return FindOrCreatePass<KvTextureBLayer>(surface, value1, value2, value3);
}

KvTextureCLayer* KvLayerRegistry::FindOrCreateTextureCLayer(KvSurface* surface, uint32_t value1,
                                                            uint32_t value2, uint32_t value3) {
    return FindOrCreatePass<KvTextureCLayer>(surface, value1, value2, value3);
}

KvTextureDLayer* KvLayerRegistry::FindOrCreateTextureDLayer(KvSurface* surface, uint32_t value1,
                                                            uint32_t value2, uint32_t value3) {
    return FindOrCreatePass<KvTextureDLayer>(surface, value1, value2, value3);
}

KvTextureALayer* KvLayerRegistry::FindOrCreateTextureALayerByName(KvString name, uint32_t value1,
                                                                  uint32_t value2, uint32_t value3) {
    return FindOrCreatePassByName<KvTextureALayer>(name, value1, value2, value3);
}

KvTextureBLayer* KvLayerRegistry::FindOrCreateTextureBLayerByName(KvString name, uint32_t value1,
                                                                  uint32_t value2, uint32_t value3) {
    return FindOrCreatePassByName<KvTextureBLayer>(name, value1, value2, value3);
}

KvTextureCLayer* KvLayerRegistry::FindOrCreateTextureCLayerByName(KvString name, uint32_t value1,
                                                                  uint32_t value2, uint32_t value3) {
    return FindOrCreatePassByName<KvTextureCLayer>(name, value1, value2, value3);
}

KvTextureDLayer* KvLayerRegistry::FindOrCreateTextureDLayerByName(KvString name, uint32_t value1,
                                                                  uint32_t value2, uint32_t value3) {
    return FindOrCreatePassByName<KvTextureDLayer>(name, value1, value2, value3);
}

KvFogLayer* KvLayerRegistry::FindOrCreateFogLayer(uint32_t mode, uint32_t red, uint32_t green, uint32_t blue,
                                                  float start, float end, float density) {
    const KvFogValues values{mode, red, green, blue, start, end, density};
    return FindOrCreate<KvFogLayer>([&](const KvFogLayer& layer) { return layer.mValues == values; },
                                    [&] { return MakeLayer<KvFogLayer>(values); });
}

KvFillModeLayer* KvLayerRegistry::FindOrCreateFillModeLayer(uint32_t mode) {
    // Fill mode and cull mode share the KvModeValues struct but not a list, so the same number
    // gives a separate layer for each.
    const KvModeValues values{mode};
    return FindOrCreate<KvFillModeLayer>(
        [&](const KvFillModeLayer& layer) { return layer.mValues == values; },
        [&] { return MakeLayer<KvFillModeLayer>(values); });
}

KvCullModeLayer* KvLayerRegistry::FindOrCreateCullModeLayer(uint32_t mode) {
    const KvModeValues values{mode};
    return FindOrCreate<KvCullModeLayer>(
        [&](const KvCullModeLayer& layer) { return layer.mValues == values; },
        [&] { return MakeLayer<KvCullModeLayer>(values); });
}

KvMaterialLayer* KvLayerRegistry::FindOrCreateMaterialLayer(const KvMaterialColors& colors) {
    const KvMaterialValues values{colors};
    return FindOrCreate<KvMaterialLayer>(
        [&](const KvMaterialLayer& layer) { return layer.mValues == values; },
        [&] { return MakeLayer<KvMaterialLayer>(values); });
}

// The number of surfaces sets the length of the key; the value lists are read up to that count
// with 0 for missing entries. Three surfaces with valuesA {5} give the kinds 5, 0, 0.
KvTextureListLayer* KvLayerRegistry::FindOrCreateTextureListLayer(const std::vector<KvSurface*>& surfaces,
                                                                  const std::vector<uint32_t>& valuesA,
                                                                  const std::vector<uint32_t>& valuesB,
                                                                  const std::vector<uint32_t>& valuesC,
                                                                  const std::vector<uint32_t>& valuesD) {
    const size_t count = surfaces.size();
    return FindOrCreate<KvTextureListLayer>(
        [&](const KvTextureListLayer& layer) {
            const KvTextureListValues& v = layer.mValues;
            // Checked before the loop, which indexes both vectors with the same i. A shorter or
            // longer list is a different layer even if the shared entries agree.
            if (v.mSurfaces.size() != count || layer.mTextureNames.size() != count) {
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                // The rule of the single-texture lookup, entry by entry: where the caller gives
                // null, the layer must have no name in that place either.
                if (v.mSurfaces[i] != surfaces[i] || (!surfaces[i] && !layer.mTextureNames[i].IsEmpty()) ||
                    !SameListValues(v, i, valuesA, valuesB, valuesC, valuesD)) {
                    return false;
                }
            }
            return true;
        },
        [&] {
            KvTextureListValues values = ListValues(count, valuesA, valuesB, valuesC, valuesD);
            values.mSurfaces = surfaces;
            return MakeLayer<KvTextureListLayer>(values);
        });
}

// Searches the same list as the lookup by surface, with names in place of surfaces, which are not
// compared. Order counts: the names {a, b} and {b, a} ask for two layers.
KvTextureListLayer* KvLayerRegistry::FindOrCreateTextureListLayerByName(
    const std::vector<KvString>& names, const std::vector<uint32_t>& valuesA,
    const std::vector<uint32_t>& valuesB, const std::vector<uint32_t>& valuesC,
    const std::vector<uint32_t>& valuesD) {
    const size_t count = names.size();
    return FindOrCreate<KvTextureListLayer>(
        [&](const KvTextureListLayer& layer) {
            if (layer.mValues.mSurfaces.size() != count || layer.mTextureNames.size() != count) {
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                if (!SameName(layer.mTextureNames[i], names[i]) ||
                    !SameListValues(layer.mValues, i, valuesA, valuesB, valuesC, valuesD)) {
                    return false;
                }
            }
            return true;
        },
        [&] {
            auto* layer =
                MakeLayer<KvTextureListLayer>(ListValues(count, valuesA, valuesB, valuesC, valuesD));
            // Replaces the name list as a whole, so its length equals `count`, as the size check
            // above demands when the layer is looked up again.
            layer->mTextureNames = names;
            return layer;
        });
}

KvColorLayer* KvLayerRegistry::FindOrCreateColorLayer(uint32_t value, const KvColor& color, float factor) {
    const KvColorValues values{value, color, factor};
    return FindOrCreate<KvColorLayer>([&](const KvColorLayer& layer) { return layer.mValues == values; },
                                      [&] { return MakeLayer<KvColorLayer>(values); });
}

KvDepthLayer* KvLayerRegistry::FindOrCreateDepthLayer(uint32_t enable, uint32_t function, uint32_t write,
                                                      uint32_t bias, uint32_t biasValue) {
    const KvDepthValues values{enable, function, write, bias, biasValue};
    return FindOrCreate<KvDepthLayer>([&](const KvDepthLayer& layer) { return layer.mValues == values; },
                                      [&] { return MakeLayer<KvDepthLayer>(values); });
}

namespace {

// The node of `list` that holds this very layer, whatever its class.
template <class Layer>
typename KvSList<Layer*>::Iterator NodeOf(KvSList<Layer*>& list, KvRenderLayer* layer) {
    for (auto* node = list.Begin(); node; node = node->mNext) {
        // Both sides are compared as base pointers, because the caller passes the layer as a
        // KvRenderLayer.
        if (static_cast<KvRenderLayer*>(node->mValue) == layer) {
            return node;
        }
    }
    return nullptr;
}

// A layer that is not in this list is left as it is, back pointer included, so a layer of another
// registry keeps its registration.
template <class Layer> void RemoveFrom(KvSList<Layer*>& list, KvRenderLayer* layer) {
    typename KvSList<Layer*>::Iterator at = NodeOf(list, layer);
    if (at) {
        list.RemoveAt(at);
        layer->mRegistry = nullptr;
    }
}

} // namespace

// Takes a layer out of the list its mType names, so that later lookups no longer return it. The
// object is not deleted, whatever its reference count. Null and unknown types are ignored.
void KvLayerRegistry::Remove(KvRenderLayer* layer) {
    if (!layer) {
        return;
    }
    switch (layer->mType) {
    case KvRenderLayer::kBlend:
        return RemoveFrom(mBlendLayers, layer);
    case KvRenderLayer::kTextureA:
        return RemoveFrom(mTextureALayers, layer);
    case KvRenderLayer::kFillMode:
        return RemoveFrom(mFillModeLayers, layer);
    case KvRenderLayer::kFog:
        return RemoveFrom(mFogLayers, layer);
    case KvRenderLayer::kMaterial:
        return RemoveFrom(mMaterialLayers, layer);
    case KvRenderLayer::kTextureList:
        return RemoveFrom(mTextureListLayers, layer);
    case KvRenderLayer::kTextureC:
        return RemoveFrom(mTextureCLayers, layer);
    case KvRenderLayer::kColor:
        return RemoveFrom(mColorLayers, layer);
    case KvRenderLayer::kDepth:
        return RemoveFrom(mDepthLayers, layer);
    case KvRenderLayer::kCullMode:
        return RemoveFrom(mCullModeLayers, layer);
    case KvRenderLayer::kTextureB:
        return RemoveFrom(mTextureBLayers, layer);
    case KvRenderLayer::kAlphaTest:
        return RemoveFrom(mAlphaTestLayers, layer);
    case KvRenderLayer::kTextureD:
        return RemoveFrom(mTextureDLayers, layer);
    default:
        return;
    }
}

// Counts the registered layers of one type, including those with no references; an unknown type
// gives 0.
uint32_t KvLayerRegistry::GetCount(uint32_t type) const {
    auto count = [](const auto& list) { return static_cast<uint32_t>(list.GetCount()); };
    switch (type) {
    case KvRenderLayer::kBlend:
        return count(mBlendLayers);
    case KvRenderLayer::kTextureA:
        return count(mTextureALayers);
    case KvRenderLayer::kFillMode:
        return count(mFillModeLayers);
    case KvRenderLayer::kFog:
        return count(mFogLayers);
    case KvRenderLayer::kMaterial:
        return count(mMaterialLayers);
    case KvRenderLayer::kTextureList:
        return count(mTextureListLayers);
    case KvRenderLayer::kTextureC:
        return count(mTextureCLayers);
    case KvRenderLayer::kColor:
        return count(mColorLayers);
    case KvRenderLayer::kDepth:
        return count(mDepthLayers);
    case KvRenderLayer::kCullMode:
        return count(mCullModeLayers);
    case KvRenderLayer::kTextureB:
        return count(mTextureBLayers);
    case KvRenderLayer::kAlphaTest:
        return count(mAlphaTestLayers);
    case KvRenderLayer::kTextureD:
        return count(mTextureDLayers);
    default:
        return 0;
    }
}

// Empties a list at the end of the registry's life. Layers with references outlive it and are left
// to their holders; those with none are deleted here.
template <class Layer> void KvLayerRegistry::LetGo(KvSList<Layer*>& list) {
    for (auto* node = list.Begin(); node; node = node->mNext) {
        Layer* layer = node->mValue;
        // Cleared for both kinds of layer, so that a survivor does not point back to a registry
        // that is gone.
        layer->mRegistry = nullptr;
        if (layer->mRefCount == 0) {
            // Comes before the delete, so the global defaults are told while the layer still
            // exists.
            gKvRenderStateDefaults.Forget(layer);
            delete layer;
        }
    }
    // The nodes are dropped after the walk, which follows their mNext pointers. Some may hold
    // addresses of deleted layers by then, but these are not followed again.
    list.RemoveAll();
}

KvLayerRegistry::~KvLayerRegistry() {
    LetGo(mBlendLayers);
    LetGo(mTextureALayers);
    LetGo(mFillModeLayers);
    LetGo(mFogLayers);
    LetGo(mMaterialLayers);
    LetGo(mTextureListLayers);
    LetGo(mTextureCLayers);
    LetGo(mColorLayers);
    LetGo(mDepthLayers);
    LetGo(mCullModeLayers);
    LetGo(mTextureBLayers);
    LetGo(mAlphaTestLayers);
    LetGo(mTextureDLayers);
}
