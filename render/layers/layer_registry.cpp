#include "render/layers/layer_registry.h"

#include <algorithm>

#include "render/layers/render_state_defaults.h"

KvLayerRegistry::~KvLayerRegistry() {
    for (std::vector<KvRenderLayer*>& list : mLists) {
        for (KvRenderLayer* layer : list) {
            gKvRenderStateDefaults.Forget(layer);
            delete layer;
        }
        list.clear();
    }
}

void KvLayerRegistry::Remove(KvRenderLayer* layer) {
    if (!layer || layer->mType >= kListCount || layer->mRegistry != this) {
        return;
    }
    std::vector<KvRenderLayer*>& list = mLists[layer->mType];
    const auto it = std::find(list.begin(), list.end(), layer);
    if (it != list.end()) {
        list.erase(it);
        layer->mRegistry = nullptr;
    }
}
