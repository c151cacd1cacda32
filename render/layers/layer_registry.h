#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/slist.h"
#include "render/layers/render_layer.h"

// The shared render layers, one list per layer type. A lookup walks its type's list from the
// head and returns the first layer whose key matches, or makes one and appends it; it adds no
// reference for the caller. Floats are keys by their bits, so a NaN asked for twice is still one
// layer. When the registry goes it frees its nodes and lets go of its layers: a layer somebody
// holds lives on until its last release; one nobody ever held, which nobody would release, goes.
class KvLayerRegistry {
public:
    static constexpr uint32_t kListCount = KvRenderLayer::kTypeCount;

    KvLayerRegistry() = default;
    ~KvLayerRegistry();
    KvLayerRegistry(const KvLayerRegistry&) = delete;
    KvLayerRegistry& operator=(const KvLayerRegistry&) = delete;

    KvBlendLayer* FindOrCreateBlendLayer(uint32_t enable, uint32_t source, uint32_t destination);
    KvAlphaTestLayer* FindOrCreateAlphaTestLayer(uint32_t enable, uint32_t function, uint8_t reference);
    // By surface the key is the surface itself; a null surface matches only layers without a
    // texture name, so asking for no texture never hands out a layer that will acquire one.
    KvTextureALayer* FindOrCreateTextureALayer(KvSurface* surface, uint32_t value1, uint32_t value2,
                                               uint32_t value3);
    KvTextureBLayer* FindOrCreateTextureBLayer(KvSurface* surface, uint32_t value1, uint32_t value2,
                                               uint32_t value3);
    KvTextureCLayer* FindOrCreateTextureCLayer(KvSurface* surface, uint32_t value1, uint32_t value2,
                                               uint32_t value3);
    KvTextureDLayer* FindOrCreateTextureDLayer(KvSurface* surface, uint32_t value1, uint32_t value2,
                                               uint32_t value3);
    // By name (byte for byte) the layer has no surface until its textures are acquired.
    KvTextureALayer* FindOrCreateTextureALayerByName(KvString name, uint32_t value1, uint32_t value2,
                                                     uint32_t value3);
    KvTextureBLayer* FindOrCreateTextureBLayerByName(KvString name, uint32_t value1, uint32_t value2,
                                                     uint32_t value3);
    KvTextureCLayer* FindOrCreateTextureCLayerByName(KvString name, uint32_t value1, uint32_t value2,
                                                     uint32_t value3);
    KvTextureDLayer* FindOrCreateTextureDLayerByName(KvString name, uint32_t value1, uint32_t value2,
                                                     uint32_t value3);
    KvFogLayer* FindOrCreateFogLayer(uint32_t mode, uint32_t red, uint32_t green, uint32_t blue, float start,
                                     float end, float density);
    KvFillModeLayer* FindOrCreateFillModeLayer(uint32_t mode);
    KvCullModeLayer* FindOrCreateCullModeLayer(uint32_t mode);
    KvMaterialLayer* FindOrCreateMaterialLayer(const KvMaterialColors& colors);
    // One entry per surface (or name); a value array shorter than that reads 0 for the rest.
    KvTextureListLayer* FindOrCreateTextureListLayer(const std::vector<KvSurface*>& surfaces,
                                                     const std::vector<uint32_t>& valuesA,
                                                     const std::vector<uint32_t>& valuesB,
                                                     const std::vector<uint32_t>& valuesC,
                                                     const std::vector<uint32_t>& valuesD);
    KvTextureListLayer* FindOrCreateTextureListLayerByName(const std::vector<KvString>& names,
                                                           const std::vector<uint32_t>& valuesA,
                                                           const std::vector<uint32_t>& valuesB,
                                                           const std::vector<uint32_t>& valuesC,
                                                           const std::vector<uint32_t>& valuesD);
    KvColorLayer* FindOrCreateColorLayer(uint32_t value, const KvColor& color, float factor);
    KvDepthLayer* FindOrCreateDepthLayer(uint32_t enable, uint32_t function, uint32_t write, uint32_t bias,
                                         uint32_t biasValue);

    // Takes a layer out without destroying it; one of type 13 or above, or one not in its list,
    // changes nothing.
    void Remove(KvRenderLayer* layer);
    uint32_t GetCount(uint32_t type) const;

private:
    template <class Layer> KvSList<Layer*>& ListOf();
    template <class Layer, class Matches, class Fill> Layer* FindOrCreate(Matches matches, Fill fill);
    template <class Layer>
    Layer* FindOrCreatePass(KvSurface* surface, uint32_t value1, uint32_t value2, uint32_t value3);
    template <class Layer>
    Layer* FindOrCreatePassByName(const KvString& name, uint32_t value1, uint32_t value2, uint32_t value3);
    template <class Layer> void LetGo(KvSList<Layer*>& list);

    KvSList<KvBlendLayer*> mBlendLayers;
    KvSList<KvTextureALayer*> mTextureALayers;
    KvSList<KvFillModeLayer*> mFillModeLayers;
    KvSList<KvFogLayer*> mFogLayers;
    KvSList<KvMaterialLayer*> mMaterialLayers;
    KvSList<KvTextureListLayer*> mTextureListLayers;
    KvSList<KvTextureCLayer*> mTextureCLayers;
    KvSList<KvColorLayer*> mColorLayers;
    KvSList<KvDepthLayer*> mDepthLayers;
    KvSList<KvCullModeLayer*> mCullModeLayers;
    KvSList<KvTextureBLayer*> mTextureBLayers;
    KvSList<KvAlphaTestLayer*> mAlphaTestLayers;
    KvSList<KvTextureDLayer*> mTextureDLayers;
};
