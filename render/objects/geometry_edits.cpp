#include <memory>

#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"

namespace {

// The batch's material when the owner gave one, else the sub-mesh's own.
const KvMaterial* MaterialOf(const KvSubMesh& mesh) {
    return mesh.mMaterial ? static_cast<const KvMaterial*>(mesh.mMaterial) : mesh.GetMaterial();
}

const KvRenderLayer* LayerOf(const KvMaterial* material, uint32_t type) {
    const KvRenderLayer* layer = material ? material->FindLayer(type) : nullptr;
    return layer && layer->mType == type ? layer : nullptr;
}

// Appends the triangles of `from` onto `into`'s corners, `shift` past their old corner index.
void CopyTriangles(const KvSubMesh& from, KvSubMesh& into, uint32_t shift) {
    for (uint32_t t = 0; t < from.mTriangleCount && t < from.mTriangles.size(); ++t) {
        const KvMeshTriangle& triangle = from.mTriangles[t];
        const KvMeshCorner* const* c = triangle.mCorners;
        if (c[0] && c[1] && c[2] &&
            into.AddTriangle(c[0]->mCornerIndex + shift, c[1]->mCornerIndex + shift,
                             c[2]->mCornerIndex + shift)) {
            into.mTriangles.back().mPlane = triangle.mPlane;
        }
    }
}

std::unique_ptr<KvSubMesh> MergePair(const KvSubMesh& first, const KvSubMesh& second) {
    auto merged = std::make_unique<KvSubMesh>();
    merged->ReplaceMaterial(first.GetMaterial());
    merged->mMaterial = first.mMaterial;
    merged->mTexCoordSetCount = first.mTexCoordSetCount;
    const uint32_t firstCorners = first.GetCornerCount();
    merged->SetCornerCount(firstCorners + second.GetCornerCount());
    for (uint32_t k = 0; k < firstCorners && k < first.mCorners.size(); ++k) {
        merged->mCorners[k] = first.mCorners[k];
        merged->mCorners[k].mCornerIndex = k;
    }
    for (uint32_t k = 0; k < second.GetCornerCount() && k < second.mCorners.size(); ++k) {
        merged->mCorners[firstCorners + k] = second.mCorners[k];
        merged->mCorners[firstCorners + k].mCornerIndex = firstCorners + k;
    }
    CopyTriangles(first, *merged, 0);
    CopyTriangles(second, *merged, firstCorners);
    return merged;
}

} // namespace

void KvGeometryObject::MergeSubMeshes() {
    if (mSubMeshes.size() >= 2) {
        // The merge destroys sub-meshes a batch may still list.
        ReleaseDeviceBuffers();
    }
    for (size_t i = 0; i + 1 < mSubMeshes.size(); ++i) {
        for (size_t j = i + 1; j < mSubMeshes.size();) {
            const KvRenderLayer* a = LayerOf(MaterialOf(*mSubMeshes[i]), KvRenderLayer::kTextureC);
            const KvRenderLayer* b = LayerOf(MaterialOf(*mSubMeshes[j]), KvRenderLayer::kTextureC);
            if (a != b) {
                ++j;
                continue;
            }
            // The merged sub-mesh takes i's place; j's later neighbours move down and the one
            // now at j is compared next.
            mSubMeshes[i] = MergePair(*mSubMeshes[i], *mSubMeshes[j]);
            mSubMeshes.erase(mSubMeshes.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    UpdateBounds();
}

// Our surfaces carry no colour of their own to prefer over the given one, so forcing changes
// nothing yet.
void KvGeometryObject::SetCornerColors(const KvColor& color, [[maybe_unused]] bool force) {
    const KvColor white{1.0f, 1.0f, 1.0f, 1.0f};
    for (const auto& mesh : mSubMeshes) {
        const KvMaterial* material = MaterialOf(*mesh);
        const bool textured = LayerOf(material, KvRenderLayer::kTextureA) || mesh->mLoaderFlags[2];
        mesh->SetColorAll(textured ? white : color);
    }
}

void KvGeometryObject::ApplyColorLayer() {
    const KvRenderLayer* objectLayer = LayerOf(GetMaterial(), KvRenderLayer::kColor);
    for (const auto& mesh : mSubMeshes) {
        const KvRenderLayer* layer = LayerOf(MaterialOf(*mesh), KvRenderLayer::kColor);
        if (!layer) {
            layer = objectLayer;
        }
        if (layer) {
            const KvColorValues& values = static_cast<const KvColorLayer*>(layer)->mValues;
            mesh->ApplyColorLayer(values.mValue, values.mColor, values.mFactor);
        }
    }
}
