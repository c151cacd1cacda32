#include "effects/manager/bullet_hole.h"

#include <algorithm>

#include "foundation/files/file_name.h"
#include "render/images/color.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/objects/node.h"

BulletHole::BulletHole() = default;
BulletHole::~BulletHole() {
    // Off its node before the square goes.
    mHolder.reset();
}
BulletHole::BulletHole(BulletHole&& other) noexcept = default;
BulletHole& BulletHole::operator=(BulletHole&& other) noexcept {
    if (this != &other) {
        // The old holder still points at the old square.
        mHolder = std::move(other.mHolder);
        mGeometry = std::move(other.mGeometry);
        mMaterial = other.mMaterial;
        mUOffset = other.mUOffset;
        mVOffset = other.mVOffset;
        mPoint = other.mPoint;
        mNormal = other.mNormal;
    }
    return *this;
}

BulletHole BulletHole::CopyOf(const BulletHole& source) {
    BulletHole copy;
    copy.mMaterial = source.mMaterial;
    copy.mUOffset = source.mUOffset;
    copy.mVOffset = source.mVOffset;
    copy.mGeometry = source.mGeometry ? KvGeometryObject::Clone(*source.mGeometry) : nullptr;
    if (copy.mGeometry) {
        copy.mGeometry->mRefCount = 1;
    }
    return copy;
}

namespace {

// The hole pictures, lit white, both faces, cut out or blended as the picture says. Without a
// renderer (a dedicated server) the square draws nothing anyway.
void AddBulletHoleMaterial(KvGeometryObject& geometry) {
    KvMaterial* material = geometry.GetMaterial();
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    if (!material || !textures) {
        return;
    }
    KvSurface* surface = textures->AcquireSurface(KvFileName("bulletholes.kvb"), 2, 1);
    material->AddLayer(gKvRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
    material->AddLayer(gKvRenderer->GetCullModeLayer(0));
    material->AddLayer(gKvRenderer->GetTextureCLayer(surface, 3, 0, 1));
    if (surface && !surface->mImages.empty()) {
        const KvTextureProperties& properties = surface->mImages.front().mProperties;
        // A layer's enable code 0 turns its stage on. A blended hole tests the depth of the surface
        // it lies on but writes none, so a second hole over it blends over the surface, not a
        // hole-shaped gap. It blends over what is already drawn, and a room draws its own surfaces
        // after the things hanging on it, so it waits for the camera's depth-sorted queue.
        if (properties.mAlphaBlend) {
            material->AddLayer(gKvRenderer->GetBlendLayer(0, properties.mSrcBlend, properties.mDestBlend));
            material->AddLayer(gKvRenderer->GetDepthLayer(1, 3, 0, 0));
            geometry.SetSorted(1, 1);
        } else if (properties.mAlphaTest) {
            material->AddLayer(
                gKvRenderer->GetAlphaTestLayer(0, properties.mAlphaFunc, properties.mAlphaRef));
        }
    }
    // The layer holds the surface now.
    textures->ReleaseSurface(surface);
}

} // namespace

std::unique_ptr<KvGeometryObject> BuildBulletHoleMesh() {
    constexpr float kHalf = 0.04f;
    constexpr uint32_t kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
    constexpr float kTexCoords[4][2] = {{0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}};
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->mName = "bullethole";
    geometry->mPositions = {
        {-kHalf, -kHalf, 0.0f}, {kHalf, -kHalf, 0.0f}, {-kHalf, kHalf, 0.0f}, {kHalf, kHalf, 0.0f}};
    // The world's up axis.
    const KvVector3 up(0.0f, 0.0f, 1.0f);
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(4);
    for (uint32_t k = 0; k < 4; ++k) {
        mesh->SetVertexIndex(k, k);
        mesh->SetNormal(k, up);
        mesh->SetTexCoord(k, kTexCoords[k][0], kTexCoords[k][1], 0);
        mesh->mCorners[k].mPosition = &geometry->mPositions[k];
    }
    for (const auto& t : kTriangles) {
        mesh->AddTriangle(t[0], t[1], t[2]);
    }
    KvSubMesh::RecomputeTrianglePlanes(*mesh);
    // Half white: the picture modulated darker, as holes are.
    mesh->SetColorAll(KvColor(0.5f, 0.5f, 0.5f, 1.0f));
    geometry->mSubMeshes.push_back(std::move(mesh));
    AddBulletHoleMaterial(*geometry);
    geometry->mGeometryDirty = 1;
    geometry->UpdateBounds();
    geometry->UpdateTransform();
    geometry->mRefCount = 1;
    return geometry;
}

// The square is the slot's: a node it hangs under holds a second reference, so a node that goes
// (or drops its children) only takes that one, and the holder watching the node forgets it.
class KvBulletHoleHolder final : public KvTransformAttachment {
public:
    explicit KvBulletHoleHolder(KvGeometryObject* square) : mSquare(square) {}
    ~KvBulletHoleHolder() override { Release(); }

    void Hold(KvNode* node) {
        Release();
        if (node) {
            mNode = node;
            node->AddChild(mSquare);
            ++mSquare->mRefCount;
            node->mAttachments.push_back(this);
        }
    }
    void Release() {
        if (!mNode) {
            return;
        }
        if (HoldsSquare(*mNode)) {
            mNode->RemoveChild(mSquare);
            --mSquare->mRefCount;
        }
        Forget(*mNode);
    }
    // The node's own destruction has already given its reference back.
    void DetachFrom(KvTransformObject& object) override { Forget(object); }

    KvNode* mNode = nullptr;

private:
    bool HoldsSquare(const KvNode& node) const {
        for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
            if (node.GetChild(i) == mSquare) {
                return true;
            }
        }
        return false;
    }
    void Forget(KvTransformObject& object) {
        auto& list = object.mAttachments;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        mNode = nullptr;
    }

    KvGeometryObject* mSquare;
};

KvNode* BulletHole::GetParentNode() const {
    return mHolder ? mHolder->mNode : nullptr;
}

void BulletHole::HangUnder(KvNode* node) {
    if (!mGeometry || GetParentNode() == node) {
        return;
    }
    if (!mHolder) {
        mHolder = std::make_unique<KvBulletHoleHolder>(mGeometry.get());
    }
    mHolder->Hold(node);
}
