/*
 * Draws and lights one owned node at the object's placement, and keeps the object's ties to its
 * room and to nodes attached by others. When the object itself does the placing, the node is left
 * alone: camera and lights are turned into the object's frame, used there and put back from saved
 * copies. Both light entry points end in a recursive walk of the node's children, where the
 * light-test hook can keep a light off a single geometry. Everything hangs on the node, so
 * drawing, lighting, hiding and texture swaps do nothing while there is none.
 */
#include "scene/world/world_object.h"

#include <algorithm>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix33.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/lights/light.h"
#include "render/lights/light_mgr.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/map_geometry_node.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"

KvLightTestHook gKvLightTestHook = nullptr;

namespace {

KvVector3 RotatedBy(const KvQuaternion& q, const KvVector3& v) {
    KvVector3 out;
    q.RotateVector(out, v);
    return out;
}

// The point the light-test hook measures towards for a map light; false for kinds it skips.
bool MapLightTestPoint(const LightData& light, const KvVector3& centre, KvVector3& point) {
    switch (light.mKind) {
    case LightData::kDirectional: {
        // The plane stands at the light and faces against its direction, so the test point is the
        // foot of the perpendicular from the centre. With the light at (0, 0, 3) shining along (0,
        // 0, -1), a centre at the origin gives (0, 0, 3).
        const KvVector3 normal = light.mDirection.Negated();
        const KvPlane plane(normal.x, normal.y, normal.z, -KvVector3::Dot(normal, light.mPosition));
        plane.ProjectPoint(centre, point);
        return true;
    }
    case LightData::kPoint:
    case LightData::kSpot:
    case LightData::kArea:
        point = light.mPosition;
        return true;
    case LightData::kSun:
        // A sun's position plays no part: the point lies 5000 units back along its direction, so
        // (0, 0, -1) puts it 5000 above the centre.
        point = centre - 5000.0f * light.mDirection;
        return true;
    default:
        // False makes the caller skip the hook, so these kinds light the geometry unblocked.
        return false;
    }
}

bool RendererLightTestPoint(const KvLight& light, const KvVector3& centre, KvVector3& point) {
    if (light.mKind == KvLight::kDirectional) {
        const KvVector3 normal = light.mWorldDirection.Negated();
        const KvPlane plane(normal.x, normal.y, normal.z, -KvVector3::Dot(normal, light.mWorldPosition));
        plane.ProjectPoint(centre, point);
        return true;
    }
    // The range check relies on the enum order: each kind from kPoint to kProjector must be one
    // that is measured from its position.
    if (light.mKind >= KvLight::kPoint && light.mKind <= KvLight::kProjector) {
        point = light.mWorldPosition;
        return true;
    }
    return false;
}

// A geometry of the subtree that takes light: shared ones are placed under the node first.
template <typename Lighting>
void LightGeometryChild(KvNode& node, KvGeometryObject& geometry, Lighting&& light) {
    if (geometry.mModelFlags[0]) {
        return;
    }
    if (geometry.mShared) {
        // A shared geometry borrows this node as its parent, so that its world values, among them
        // the sphere centre the hook measures from, are right for this placement before the
        // callback reads them.
        geometry.mParent = &node;
        geometry.UpdateAndPropagate();
    }
    light(geometry);
    if (geometry.mShared) {
        // The parent is cleared again so the shared geometry keeps no pointer to a node that may
        // be deleted before it.
        geometry.mParent = nullptr;
    }
}

} // namespace

KvWorldObject::KvWorldObject() = default;

KvWorldObject::~KvWorldObject() {
    // The order matters: the room must drop its entry while the object is still whole, and the
    // attached nodes, which belong to their givers, must come off before the node that carries
    // them is deleted.
    SetRoom(nullptr);
    Detach(nullptr);
    delete mNode;
    mNode = nullptr;
}

void KvWorldObject::Attach(IKvNode* node) {
    // A null node also fails the cast, but returns without a log line.
    auto* shown = dynamic_cast<KvNode*>(node);
    if (!shown) {
        if (node) {
            KvLog("KvWorldObject: object \"", mName, "\" was given a node it cannot draw, it is not shown");
        }
        return;
    }
    // Attaching the same node twice is ignored, so it is a child once and one Detach is enough.
    if (std::find(mAttached.begin(), mAttached.end(), shown) != mAttached.end()) {
        return;
    }
    if (!mNode) {
        // A node made only to carry the attached ones has no bounds of its own to cull by.
        auto* carrier = new KvNode;
        carrier->mCulling = 0;
        SetNode(carrier);
    }
    mNode->AddChild(static_cast<KvTransformObject*>(shown));
    mAttached.push_back(shown);
}

// Null takes off every attached node; a node that was never attached changes nothing.
void KvWorldObject::Detach(IKvNode* node) {
    for (auto it = mAttached.begin(); it != mAttached.end();) {
        // Both sides are compared as IKvNode pointers, since Detach is given the interface and the
        // list holds KvNode.
        if (node && static_cast<IKvNode*>(*it) != node) {
            ++it;
            continue;
        }
        // A node its giver took off already is no longer among the children; nothing is lost.
        if (mNode) {
            mNode->RemoveChild(*it);
        }
        // Erasing moves on to the next entry, so the iterator is advanced by hand only for nodes
        // that stay.
        it = mAttached.erase(it);
    }
}

KvString KvWorldObject::GetRoomName() const {
    return mRoom ? mRoom->GetName() : KvString("");
}

void KvWorldObject::Hide() {
    // Nothing is remembered without a node: one set later keeps its own hidden state.
    if (mNode) {
        mNode->SetHidden(true);
    }
}

void KvWorldObject::Show() {
    if (mNode) {
        mNode->SetHidden(false);
    }
}

void KvWorldObject::SetNode(KvNode* node) {
    // Setting the node already held must not delete it, or mNode would be left pointing at freed
    // memory.
    if (node != mNode) {
        delete mNode;
    }
    mNode = node;
}

IKvNode* KvWorldObject::GetNodeInterface() const {
    return mNode;
}

void KvWorldObject::SetNodeFromInterface(IKvNode* node) {
    KvNode* owner = dynamic_cast<KvNode*>(node);
    // Null is let through on purpose of the check: it reaches SetNode and deletes the current
    // node, while a foreign interface leaves that node in place.
    if (node && !owner) {
        KvLog("KvWorldObject: object \"", mName, "\" was given a node it cannot draw, it keeps its own");
        return;
    }
    SetNode(owner);
}

void KvWorldObject::SetRoom(KvWorldRoom* room) {
    // Setting the same room again takes the object out and adds it anew. mRoom changes last, so
    // both room calls run while it still names the old room.
    if (mRoom) {
        mRoom->RemoveObject(this);
    }
    if (room) {
        room->AddObject(this);
    }
    mRoom = room;
}

void KvWorldObject::SetRenderRoom(KvRenderRoom* room) {
    // The cast is unchecked: the room passed in must be a KvWorldRoom or null.
    SetRoom(static_cast<KvWorldRoom*>(room));
}

void KvWorldObject::ReplaceDrawable(KvTransformObject* drawable) {
    if (!mNode) {
        return;
    }
    // Callers that want the old drawable back must hold a pointer to it before this call. Null for
    // the new one just takes the old one off.
    mNode->DetachFirstDrawable(0);
    if (drawable) {
        mNode->AddChild(drawable);
    }
}

bool KvWorldObject::IsCollectedThisPass() const {
    // Equal stamps mean collected, so a new scene stamp outdates all earlier marks without a reset
    // of each object.
    return mRoom && mRoom->mScene && mRoom->mScene->mPortalStamp == mPassStamp;
}

void KvWorldObject::SyncNode() {
    if (mPlacementMode != kCopyToNode || !mNode) {
        return;
    }
    mNode->SetLocalPosition(mPosition);
    mNode->SetLocalRotationQuat(mRotation);
    mNode->SetLocalScale(mScale);
    // The update comes after all three values are set, so the children get the whole placement in
    // one go.
    mNode->UpdateAndPropagate();
}

bool KvWorldObject::UsesSphereTest() const {
    // The first drawable found answers for the whole object; without one the answer is false.
    const KvGeometryObject* drawable = mNode ? mNode->FindFirstDrawable(1) : nullptr;
    return drawable && drawable->mCulling;
}

bool KvWorldObject::DrawInView(KvCamera* camera, KvPortalViewList* viewList) {
    (void)viewList;
    if (!mNode || !camera) {
        return true;
    }
    if (mPlacementMode == kPlacedByObject) {
        // The conjugate undoes the rotation. For an object at (1, 0, 0) turned half round z, a
        // camera at (3, 0, 0) is first offset to (2, 0, 0) and then turned to (-2, 0, 0).
        const KvQuaternion inverse = mRotation.Conjugate();
        const KvVector3 position = camera->mLocalPosition;
        const KvVector3 up = camera->mLocalUp;
        const KvVector3 forward = camera->mLocalForward;

        camera->mLocalPosition = RotatedBy(inverse, position - mPosition);
        camera->mLocalUp = RotatedBy(inverse, up);
        KvVector3 turned = RotatedBy(inverse, forward);
        // Forward is scaled back to about length 1 after the turn.
        camera->mLocalForward = turned * FastInvSqrt(turned.LengthSquared());
        camera->UpdateAndPropagate();
        camera->ApplyToRenderer();
        KvLightMgr* lights = gKvRenderer ? gKvRenderer->GetLightMgr() : nullptr;
        if (lights) {
            // The renderer's lights take the same step as the camera, otherwise the node would be
            // lit from the wrong side. Without a renderer or light manager the node is drawn with
            // no such step.
            KvMatrix33 rotation;
            rotation.SetFromQuaternion(inverse);
            lights->TransformLightsToObject(mPosition, rotation);
        }

        mNode->Draw(camera, 1);

        if (lights) {
            lights->RestoreWorldLights();
        }
        // Saved values go back instead of being turned back, so no rounding error builds up over
        // many objects. The renderer must be given the camera again too, since it still holds the
        // turned one.
        camera->mLocalPosition = position;
        camera->mLocalUp = up;
        camera->mLocalForward = forward;
        camera->UpdateAndPropagate();
        camera->ApplyToRenderer();
        return true;
    }
    if (mPlacementMode == kCopyToNode) {
        SyncNode();
    }
    mNode->Draw(camera, 1);
    return true;
}

bool KvWorldObject::Read(KvBinaryReader& in) {
    // The name is all that is stored; Read and Write must keep the same fields in the same order.
    ReadKvString(in, mName);
    return true;
}

bool KvWorldObject::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mName);
    return true;
}

void KvWorldObject::LightSubtree(KvNode& node, LightData& light, uint32_t mode) {
    if (light.mKind == LightData::kProjector) {
        return;
    }
    // A map geometry node lights its own geometry and is handed the hook to ask for itself; its
    // children are still walked afterwards.
    if (node.IsMapGeometryNode()) {
        static_cast<KvMapGeometryNode&>(node).LightWithMapLight(light, mode, gKvLightTestHook);
    }
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvTransformObject* child = node.GetChild(i);
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            LightGeometryChild(node, *geometry, [&](KvGeometryObject& g) {
                KvVector3 point;
                // The hook is asked only if one is installed and the kind has a test point; true
                // from it means blocked, and the geometry is left as it was.
                if (gKvLightTestHook && MapLightTestPoint(light, g.mWorldSphere.mCenter, point) &&
                    gKvLightTestHook(g.mWorldSphere.mCenter, point, &g)) {
                    return;
                }
                light.LightGeometry(g, mode != 0);
            });
        } else if (auto* inner = dynamic_cast<KvNode*>(child)) {
            LightSubtree(*inner, light, mode);
        }
    }
}

// The same walk for renderer lights, except that projectors are not turned away here.
void KvWorldObject::LightSubtree(KvNode& node, KvLight& light, uint32_t mode) {
    if (node.IsMapGeometryNode()) {
        static_cast<KvMapGeometryNode&>(node).LightWithRendererLight(light, mode, gKvLightTestHook);
    }
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvTransformObject* child = node.GetChild(i);
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            LightGeometryChild(node, *geometry, [&](KvGeometryObject& g) {
                KvVector3 point;
                if (gKvLightTestHook && RendererLightTestPoint(light, g.mWorldSphere.mCenter, point) &&
                    gKvLightTestHook(g.mWorldSphere.mCenter, point, &g)) {
                    return;
                }
                light.LightObjectVertices(g, mode != 0);
            });
        } else if (auto* inner = dynamic_cast<KvNode*>(child)) {
            LightSubtree(*inner, light, mode);
        }
    }
}

void KvWorldObject::ApplyMapLight(LightData& light, uint32_t mode) {
    if (!mReceivesLight || !mNode) {
        return;
    }
    if (mPlacementMode != kPlacedByObject) {
        LightSubtree(*mNode, light, mode);
        return;
    }
    const KvVector3 position = light.mPosition;
    const KvVector3 direction = light.mDirection;
    const float range = light.mRange;
    const KvQuaternion inverse = mRotation.Conjugate();

    // The light takes the inverse placement, as the camera does when drawing: first the offset,
    // then the turn.
    light.mPosition = RotatedBy(inverse, position - mPosition);
    // Orientation comes first, because the direction is then read from it as the turned x axis,
    // which keeps the two in agreement.
    light.mOrientation.SetRotationArc(kVector3UnitX, RotatedBy(inverse, direction));
    light.mOrientation.RotateVector(light.mDirection, kVector3UnitX);
    // Lengths shrink by the object's scale: range 1 at scale 2 becomes 0.5. The scale must not be
    // zero. The setter is used both ways so that mRange2 follows mRange.
    light.SetRange(range / mScale);
    // An area light's planes are rebuilt once the light has moved, and again after it is put back,
    // or they would still describe the other frame.
    if (light.mKind == LightData::kArea) {
        light.BuildAreaPlanes();
    }

    LightSubtree(*mNode, light, mode);

    // The direction comes back exactly as it was; only a roll about it is lost.
    light.mPosition = position;
    light.mOrientation.SetRotationArc(kVector3UnitX, direction);
    light.mDirection = direction;
    light.SetRange(range);
    if (light.mKind == LightData::kArea) {
        light.BuildAreaPlanes();
    }
}

void KvWorldObject::ApplyRendererLight(KvLight& light, uint32_t mode) {
    if (!mReceivesLight || !mNode) {
        return;
    }
    if (mPlacementMode != kPlacedByObject) {
        LightSubtree(*mNode, light, mode);
        return;
    }
    const KvVector3 position = light.mWorldPosition;
    const KvVector3 direction = light.mWorldDirection;
    // The whole matrix is saved, so unlike a map light's orientation this one comes back with its
    // roll.
    const KvMatrix33 rotation = light.mWorldRotation;
    const float range = light.mRange;
    const KvQuaternion inverse = mRotation.Conjugate();

    light.mWorldPosition = RotatedBy(inverse, position - mPosition);
    const KvQuaternion arc(kVector3UnitX, RotatedBy(inverse, direction));
    light.mWorldRotation.SetFromQuaternion(arc);
    // The light holds the transpose of the matrix that SetFromQuaternion builds.
    light.mWorldRotation.Transpose();
    arc.RotateVector(light.mWorldDirection, kVector3UnitX);
    light.mRange = range / mScale;

    LightSubtree(*mNode, light, mode);

    light.mWorldPosition = position;
    light.mWorldDirection = direction;
    light.mWorldRotation = rotation;
    light.mRange = range;
}

void KvWorldObject::SwapTextureSuffix(const KvString& suffix) {
    if (!mNode) {
        return;
    }
    std::vector<KvGeometryObject*> drawables;
    mNode->CollectDrawables(drawables, 1);
    for (KvGeometryObject* geometry : drawables) {
        // Geometries with this flag are passed over here just as they are when lighting.
        if (!geometry->mModelFlags[0]) {
            geometry->SwapTextureSuffix(suffix);
        }
    }
}
