#include "render/layers/render_layer.h"

#include "render/layers/layer_registry.h"
#include "render/surfaces/surface.h"

namespace {

template <class Values> std::vector<KvSurface*> SurfacesOf(const Values& values) {
    return {values.mSurface};
}

std::vector<KvSurface*> SurfacesOf(const KvTextureListValues& values) {
    return values.mSurfaces;
}

} // namespace

void KvRenderLayer::Release() {
    if (mRefCount == 0) {
        return;
    }
    if (--mRefCount == 0) {
        if (mRegistry) {
            mRegistry->Remove(this);
        }
        delete this;
    }
}

template <uint32_t TypeNumber, class ValueType>
KvTextureLayer<TypeNumber, ValueType>::KvTextureLayer(const ValueType& values)
    : KvValueLayer<TypeNumber, ValueType>(values) {
    for (KvSurface* surface : SurfacesOf(values)) {
        if (surface) {
            ++surface->mReferenceCount;
            mTextureNames.push_back(surface->mName);
        } else {
            mTextureNames.emplace_back();
        }
    }
}

template <uint32_t TypeNumber, class ValueType> KvTextureLayer<TypeNumber, ValueType>::~KvTextureLayer() {
    for (KvSurface* surface : SurfacesOf(this->mValues)) {
        if (surface && surface->mReferenceCount > 0) {
            --surface->mReferenceCount;
        }
    }
}

template class KvTextureLayer<KvRenderLayer::kTextureA, KvTexturePassValues>;
template class KvTextureLayer<KvRenderLayer::kTextureB, KvTexturePassValues>;
template class KvTextureLayer<KvRenderLayer::kTextureC, KvTextureStageValues>;
template class KvTextureLayer<KvRenderLayer::kTextureD, KvTextureStageValues>;
template class KvTextureLayer<KvRenderLayer::kTextureList, KvTextureListValues>;
