#pragma once

#include <cstdint>
#include <vector>

#include "render/layers/render_layer.h"

// The shared render layers, one list per layer type. A lookup walks its type's list from the
// head and returns the first layer with equal values, or makes one and appends it; it adds no
// reference for the caller. The registry deletes what is left in it when it goes, so it goes
// after every holder of a layer.
class KvLayerRegistry {
public:
    static constexpr uint32_t kListCount = 15;

    KvLayerRegistry() = default;
    ~KvLayerRegistry();
    KvLayerRegistry(const KvLayerRegistry&) = delete;
    KvLayerRegistry& operator=(const KvLayerRegistry&) = delete;

    template <class Layer> Layer* FindOrCreate(const typename Layer::Values& values) {
        std::vector<KvRenderLayer*>& list = mLists[Layer::kType];
        for (KvRenderLayer* layer : list) {
            auto* typed = static_cast<Layer*>(layer);
            if (typed->mValues == values) {
                return typed;
            }
        }
        auto* made = new Layer(values);
        made->mRegistry = this;
        list.push_back(made);
        return made;
    }

    // Takes a layer out without destroying it; one that is not in the registry changes nothing.
    void Remove(KvRenderLayer* layer);
    uint32_t GetCount(uint32_t type) const {
        return type < kListCount ? static_cast<uint32_t>(mLists[type].size()) : 0;
    }

private:
    std::vector<KvRenderLayer*> mLists[kListCount];
};
