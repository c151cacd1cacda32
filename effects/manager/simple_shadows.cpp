/*
 * Shadows under soldiers and vehicles are gathered and drawn here. The manager's two queue methods
 * store a request for each object, and SimpleShadowRenderer later turns an array of requests into
 * draws. It reuses one geometry for all soldiers and one projector light for all vehicles, so each
 * request is set up and drawn completely before the next one overwrites it.
 */
#include "effects/manager/simple_shadows.h"

#include "effects/catalogue/projectile_light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix33.h"
#include "render/images/color.h"
#include "render/lights/projector_light.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/objects/node.h"
#include "scene/world/world_interface.h"

namespace {

// Serves as the normal of the strips, as the direction turned onto the ground normal, and,
// negated, as the way the projector looks.
const KvVector3 kShadowUp(0.0f, 0.0f, 1.0f);
const KvVector3 kShadowForward(1.0f, 0.0f, 0.0f);
// Just over the ground, so that the floor under it does not hide it.
constexpr float kShadowLift = 0.02f;
constexpr float kShadowBehind = 0.1f;
constexpr float kShadowHalfWidth = 0.2f;
// Both the far distance of the light and how far below the vehicle its target lies.
constexpr float kProjectorReach = 4.0f;

// Lit white, blended as its picture says, on top of the ground without writing depth.
void AddShadowMaterial(KvGeometryObject& geometry) {
    // Called from the constructor alone, so a renderer with its texture manager must be there by
    // then; otherwise the geometry gets no layers.
    KvMaterial* material = geometry.GetMaterial();
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    if (!material || !textures) {
        return;
    }
    KvSurface* surface = textures->AcquireSurface(KvFileName(SimpleShadowRenderer::kTexture), 2, 1);
    material->AddLayer(gKvRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
    // The blend comes from the first image of the surface. With no surface, no images or no alpha
    // blending in that image, no blend layer is added.
    if (surface && !surface->mImages.empty() && surface->mImages.front().mProperties.mAlphaBlend) {
        const KvTextureProperties& properties = surface->mImages.front().mProperties;
        material->AddLayer(gKvRenderer->GetBlendLayer(0, properties.mSrcBlend, properties.mDestBlend));
    }
    material->AddLayer(gKvRenderer->GetTextureCLayer(surface, 4, 3, 1));
    material->AddLayer(gKvRenderer->GetDepthLayer(1, 3, 0, 0));
    // The layer holds the surface now.
    textures->ReleaseSurface(surface);
}

} // namespace

// Everything but the positions is settled here; they start at zero and DrawSimple fills them for
// each soldier.
SimpleShadowRenderer::SimpleShadowRenderer() : mGeometry(std::make_unique<KvGeometryObject>()) {
    KvGeometryObject& geometry = *mGeometry;
    geometry.mName = "simpleshadow";
    geometry.mPositions.assign(kVertexCount, KvVector3());
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(kVertexCount);
    constexpr float kTexCoords[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    // Corner k uses position k and no other corner does, so rewriting four positions moves one
    // quad and leaves the other two alone. The texture coordinates repeat every four corners.
    for (uint32_t k = 0; k < kVertexCount; ++k) {
        mesh->SetVertexIndex(k, k);
        mesh->SetNormal(k, kShadowUp);
        mesh->SetTexCoord(k, kTexCoords[k % 4][0], kTexCoords[k % 4][1], 0);
    }
    geometry.PointCorners(*mesh);
    // Two triangles for each quad: corners 0 to 3 for the left foot, 4 to 7 for the right, and 8
    // to 11 for a third that DrawSimple leaves empty.
    constexpr uint32_t kTriangles[6][3] = {{0, 1, 2}, {0, 2, 3},  {4, 5, 6},
                                           {6, 7, 4}, {8, 9, 10}, {10, 11, 8}};
    for (const auto& t : kTriangles) {
        mesh->AddTriangle(t[0], t[1], t[2]);
    }
    KvSubMesh::RecomputeTrianglePlanes(*mesh);
    geometry.mSubMeshes.push_back(std::move(mesh));
    AddShadowMaterial(geometry);
    // Its corners are rewritten for every soldier.
    geometry.mDynamic = 1;
    geometry.mBatched = 0;
    geometry.mCulling = 0;
    geometry.UpdateBounds();
    geometry.UpdateTransform();
}

SimpleShadowRenderer::~SimpleShadowRenderer() {
    // What its draws made on the device goes with it.
    mGeometry->ReleaseDeviceBuffers();
}

// Corners are relative to the soldier and flat, as heights are ignored; DrawSimple tilts them
// later. With the foot 0.3 away along x, u is about (1, 0) and v about (0, 1), giving (-0.1, 0.2),
// (-0.1, -0.2), (0.4, -0.2) and (0.4, 0.2).
void SimpleShadowRenderer::FillFoot(uint32_t first, const KvVector3& centre, const KvVector3& foot) {
    const float dx = foot.x - centre.x;
    const float dy = foot.y - centre.y;
    // FastInvSqrt(0) is finite: feet under the soldier give a strip of no size at all.
    const float inverse = FastInvSqrt(dx * dx + dy * dy);
    const KvVector3 u(dx * inverse, dy * inverse, 0.0f);
    // u turned a quarter to the left, which gives the strip its width.
    const KvVector3 v(-u.y, u.x, 0.0f);
    const KvVector3 d(dx, dy, 0.0f);
    std::vector<KvVector3>& p = mGeometry->mPositions;
    // The order must match the constructor's texture coordinates: the first coordinate runs from 0
    // behind the soldier to 1 past the foot, the second from 0 to 1 across the strip.
    p[first] = u * -kShadowBehind + v * kShadowHalfWidth;
    p[first + 1] = u * -kShadowBehind - v * kShadowHalfWidth;
    p[first + 2] = d + u * kShadowBehind - v * kShadowHalfWidth;
    p[first + 3] = d + u * kShadowBehind + v * kShadowHalfWidth;
}

void SimpleShadowRenderer::DrawSimple(KvCamera* camera, const SimpleShadowRequest* requests, int32_t count) {
    KvGeometryObject& geometry = *mGeometry;
    for (int32_t i = 0; i < count; ++i) {
        const SimpleShadowRequest& request = requests[i];
        // A null node, or one that is not a KvNode, gives null here and ends the loop just as a
        // hidden one does.
        auto* node = dynamic_cast<KvNode*>(request.mNode);
        if (!node || node->IsHidden()) {
            return;
        }
        const KvVector3& centre = node->mWorldPosition;
        FillFoot(0, centre, request.mLeftFoot);
        FillFoot(4, centre, request.mRightFoot);
        // All four corners of the third quad fall on one point, so it covers nothing.
        for (uint32_t k = 8; k < kVertexCount; ++k) {
            geometry.mPositions[k] = KvVector3();
        }
        // The lift goes straight up, not along the ground normal.
        geometry.mLocalPosition = request.mGroundPoint + KvVector3(0.0f, 0.0f, kShadowLift);
        KvMatrix33 rotation;
        // Turning up onto the ground normal lays the flat strips along a slope; on level ground,
        // with normal (0, 0, 1), there is nothing to turn.
        rotation.SetFromQuaternion(KvQuaternion(kShadowUp, request.mGroundNormal));
        geometry.mLocalRotation = rotation.Transpose();
        geometry.UpdateTransform();
        geometry.UpdateBounds();
        geometry.ComputeWorldBounds();
        // The corners were written directly and the same geometry has just served another soldier,
        // so without these flags his shape could be drawn again.
        geometry.mGeometryDirty = 1;
        for (const auto& mesh : geometry.mSubMeshes) {
            mesh->mGeometryDirty = 1;
            mesh->mDirty = 1;
        }
        geometry.Draw(camera, 2);
    }
}

void SimpleShadowRenderer::DrawProjected(KvCamera* camera, ProjectileLightInstance* projector,
                                         const ProjectedShadowRequest* requests, int32_t count) {
    if (!projector) {
        return;
    }
    KvProjectorLight& light = *projector->mLight;
    for (int32_t i = 0; i < count; ++i) {
        const ProjectedShadowRequest& request = requests[i];
        light.mWidth = request.mWidth;
        light.mHeight = request.mHeight;
        light.mFarDistance = kProjectorReach;
        light.mNearDistance = 0.1f;
        KvVector3 up;
        // Down is the vehicle's own down, so a tilted vehicle casts its shadow along its tilt.
        // Unturned at (10, 5, 2), its target is (10, 5, -2).
        request.mRotation.RotateVector(up, kShadowUp);
        projector->mFixedPosition = request.mCentre;
        projector->mFixedTarget = request.mCentre - up * kProjectorReach;
        KvQuaternion turned;
        // First the forward axis is turned to point straight down, then the vehicle's rotation is
        // combined with it, so the light follows the vehicle's heading and tilt.
        QuaternionMultiply(turned, request.mRotation,
                           KvQuaternion(kShadowForward, KvVector3(0.0f, 0.0f, 0.0f) - kShadowUp));
        KvMatrix33 rotation;
        rotation.SetFromQuaternion(turned);
        light.mLocalRotation = rotation.Transpose();
        projector->SetRoom(KvWorldInterface::FindRoom(request.mRoom));
        // Update follows the position, target, rotation and room, and comes before Draw, so that
        // the shared projector is brought to this request first.
        projector->Update(0.001f, camera);
        projector->Draw(camera);
    }
}

// Between the final reset and the next resource load nothing would draw a request, so none is
// kept; nor is one the queue has no room for.
void OruEffectsMgr::QueueSimpleShadow(IKvNode* object, const KvVector3& point, const KvVector3& normal,
                                      const KvVector3& leftFoot, const KvVector3& rightFoot) {
    // The old count is the index of the new slot: with 2 requests queued, the size becomes 3 and
    // slot 2 is filled.
    const int32_t count = mShadowQueue.GetCount();
    if (!mShadowRenderer || !mShadowQueue.SetSize(count + 1)) {
        return;
    }
    SimpleShadowRequest& request = mShadowQueue[count];
    // Only the pointer is kept, so the node must live until the request is drawn.
    request.mNode = object;
    request.mGroundPoint = point;
    request.mGroundNormal = normal;
    request.mLeftFoot = leftFoot;
    request.mRightFoot = rightFoot;
}

void OruEffectsMgr::QueueProjectedShadow(const KvVector3& centre, const KvQuaternion* rotation, float width,
                                         float height, KvRenderRoom* room) {
    const int32_t count = mProjectedShadowQueue.GetCount();
    if (!mShadowRenderer || !mShadowProjector || !mProjectedShadowQueue.SetSize(count + 1)) {
        return;
    }
    ProjectedShadowRequest& request = mProjectedShadowQueue[count];
    request.mCentre = centre;
    // The rotation is copied, so the caller's need not outlive the call; null means a default
    // KvQuaternion.
    request.mRotation = rotation ? *rotation : KvQuaternion();
    request.mWidth = width;
    request.mHeight = height;
    request.mRoom = room;
}
