/*
 * Ties a controller to its place in the simulated world: its room and level, its voxel links and a
 * cached world transform. Marking sets dirty flags down the child tree, and the getters go through
 * RefreshIfDirty before they hand out cached values. LocateRoom picks the room from the world
 * position, and RelinkToVoxels does nothing without a room, so locating has to come first.
 */
#include "simulation/controllers/sim_controller.h"

#include "foundation/diagnostics/log_stream.h"
#include "world/render/world_interface.h"
#include "world/scene/sim_scene.h"

KvSimController::KvSimController(const KvString& name)
    : mName(name), mChildren(1), mPortals(1), mParts(1), mCollisionModels(1) {}

KvSimController::~KvSimController() {
    DetachFromPortals();
    // The room is left before the world object is destroyed, because SetRoom still uses that
    // object to clear its render room.
    KvSimController::SetRoom(nullptr);
    if (gKvSimScene && mKeepWorldObject == 0 && mWorldObject) {
        GetWorldInterface().DestroyWorldObject(mWorldObject);
    }
    mPartition.reset();
    UnlinkFromVoxels();
}

void KvSimController::SetRoom(KvSimRoom* room) {
    if (room == mRoom) {
        return;
    }
    if (mRoom) {
        mRoom->RemoveController(this);
    }
    if (room) {
        room->AddController(this);
    }
    // Assigned after both calls, so mRoom still holds the old room while RemoveController and
    // AddController run.
    mRoom = room;
    if (mKeepWorldObject == 0 && mWorldObject) {
        mWorldObject->SetRenderRoom(room ? room->mRenderRoom : nullptr);
    }
}

void KvSimController::RelinkToVoxels() {
    if (!mRoom) {
        return;
    }
    // Old links go before new ones are made, so the controller is not linked twice. One without a
    // 3D shape skips this but still passes the call to its children, whereas one without a room
    // has already returned and its children are not visited.
    if (mCollision3DKind != kCollisionNone) {
        UnlinkFromVoxels();
        mRoom->LinkController(this);
    }
    for (KvSimController* child : mChildren) {
        child->RelinkToVoxels();
    }
}

void KvSimController::DetachFromPortals() {
    for (KvSimPortal* portal : mPortals) {
        portal->DetachController(this);
    }
    mPortals.SetSizeExact(0);
}

void KvSimController::UnlinkFromVoxels() {
    KvPartitionGroup::UnlinkAllOfController(mVoxelLinks);
}

// The return value tells which outputs count: kCylinder fills base, radius and height and leaves
// `box` alone, kBox fills only `box`. Polygon controllers try their models' spheres, then the face
// corners; if both give nothing they fall through to the box or parts that the box and sphere
// kinds use.
KvVoxelLinkShape KvSimController::GetVoxelLinkShape(KvBoundingBox& box, KvVector3& base, float& radius,
                                                    float& height) {
    switch (mCollision3DKind) {
    case kCollisionCylinder:
        RefreshIfDirty();
        base = mWorldPosition;
        radius = mCylinder3DRadius;
        height = mCylinder3DHeight;
        return KvVoxelLinkShape::kCylinder;
    case kCollisionBox:
    case kCollisionSphere:
    case kCollisionPolygon:
        break;
    default:
        return KvVoxelLinkShape::kNone;
    }
    box.Reset();
    if (mCollision3DKind == kCollisionPolygon && mCollisionModels.GetCount() > 0) {
        // The models' bounding spheres, carried by the world object unless it is kind 0.
        const bool carried = mWorldObject && mWorldObject->GetKind() != 0;
        for (const KvCollisionModel* model : mCollisionModels) {
            KvVector3 centre;
            float reach = 0.0f;
            if (!model || !GetWorldInterface().GetModelBoundingSphere(model->mModelHandle, centre, reach)) {
                continue;
            }
            // Example without rotation: centre (1,0,0), reach 2, scale 3 and object position
            // (10,0,0) give centre (13,0,0) and reach 6, so the box spans x from 7 to 19.
            if (carried) {
                const float scale = mWorldObject->GetWorldScale();
                KvVector3 turned;
                mWorldObject->GetWorldOrientation().RotateVector(turned, centre);
                centre = turned * scale + mWorldObject->GetWorldPosition();
                reach *= scale;
            }
            box.ExtendByPoint(centre - KvVector3(reach, reach, reach));
            box.ExtendByPoint(centre + KvVector3(reach, reach, reach));
        }
        if (!box.IsEmpty()) {
            return KvVoxelLinkShape::kBox;
        }
        // No model is known to the render world (a map's own objects): the corners of the faces,
        // where the polygon tests look for them.
        const bool placed = WorldObjectPlaces();
        for (const KvCollisionModel* model : mCollisionModels) {
            for (int32_t m = 0; model && m < model->GetMeshCount(); ++m) {
                for (const KvCollisionFace& face : model->mMeshes[static_cast<size_t>(m)].mFaces) {
                    for (const KvVector3* corner : face.mVertices) {
                        if (!corner) {
                            continue;
                        }
                        KvVector3 at = *corner;
                        if (placed) {
                            mWorldObject->GetWorldOrientation().RotateVector(at, *corner);
                            at = at + mWorldObject->GetWorldPosition();
                        }
                        box.ExtendByPoint(at);
                    }
                }
            }
        }
        if (!box.IsEmpty()) {
            return KvVoxelLinkShape::kBox;
        }
        // Nor have the models a face: link by the box instead of nowhere.
    }
    if (mParts.GetCount() == 0) {
        RefreshIfDirty();
        mBox.GetRotated(mWorldOrientation, box);
        box.mMin = box.mMin + mWorldPosition;
        box.mMax = box.mMax + mWorldPosition;
        return KvVoxelLinkShape::kBox;
    }
    // Each part's box is turned and moved by its own node and merged into one, which the world
    // object then carries as a whole unless it is kind 0. If no part has a node, the box stays
    // empty and the result is kNone.
    for (const Part& part : mParts) {
        if (!part.mNode) {
            continue;
        }
        KvBoundingBox turned;
        part.mBox.GetRotated(part.mNode->GetLocalOrientation(), turned);
        const KvVector3 at = part.mNode->GetLocalPosition();
        box.ExtendByBox(KvBoundingBox(turned.mMin + at, turned.mMax + at));
    }
    if (mWorldObject && mWorldObject->GetKind() != 0 && !box.IsEmpty()) {
        KvBoundingBox turned;
        box.GetRotated(mWorldObject->GetWorldOrientation(), turned);
        const KvVector3 at = mWorldObject->GetWorldPosition();
        box = KvBoundingBox(turned.mMin + at, turned.mMax + at);
    }
    return box.IsEmpty() ? KvVoxelLinkShape::kNone : KvVoxelLinkShape::kBox;
}

// Refills the cached world transform and clears both dirty flags, even without a scene node, when
// the cached values stay as they were. A missing world object counts as kind 1, where the node's
// local transform is taken as the world one.
void KvSimController::UpdateWorldTransform() {
    mTransformDirty = 0;
    mNodeDirty = 0;
    if (!mSceneNode) {
        return;
    }
    const int32_t kind = mWorldObject ? mWorldObject->GetKind() : 1;
    if (kind == 0) {
        const float scale = mWorldObject->GetWorldScale();
        const KvQuaternion orientation = mWorldObject->GetWorldOrientation();
        KvVector3 turned;
        orientation.RotateVector(turned, mSceneNode->GetLocalPosition());
        // Rotate, scale, then move: local (3,0,0), no rotation, scale 2 and object position
        // (10,0,0) give (16,0,0).
        mWorldPosition = mWorldObject->GetWorldPosition() + turned * scale;
        QuaternionMultiply(mWorldOrientation, orientation, mSceneNode->GetLocalOrientation());
        mWorldScale = mSceneNode->GetLocalScale() * scale;
        return;
    }
    if (kind != 1 && mWorldObject) {
        // Must come before the node is read below.
        mWorldObject->BringUpToDate();
    }
    mWorldPosition = mSceneNode->GetLocalPosition();
    mWorldOrientation = mSceneNode->GetLocalOrientation();
    mWorldScale = mSceneNode->GetLocalScale();
}

// Sets only the node flag and updates the scene node on the way down; MarkTransformDirtyAll sets
// both flags and leaves the nodes alone.
void KvSimController::MarkTransformDirty() {
    mNodeDirty = 1;
    if (mSceneNode) {
        mSceneNode->UpdateWorldTransform();
    }
    for (KvSimController* child : mChildren) {
        child->MarkTransformDirty();
    }
}

void KvSimController::MarkTransformDirtyAll() {
    mTransformDirty = 1;
    mNodeDirty = 1;
    for (KvSimController* child : mChildren) {
        child->MarkTransformDirtyAll();
    }
}

// The reference points at the cached member, so a later update changes what the caller sees; copy
// it to keep a value.
const KvVector3& KvSimController::GetWorldPosition() {
    RefreshIfDirty();
    return mWorldPosition;
}

const KvQuaternion& KvSimController::GetWorldOrientation() {
    RefreshIfDirty();
    return mWorldOrientation;
}

float KvSimController::GetWorldScale() {
    RefreshIfDirty();
    return mWorldScale;
}

// Tries the hinted room first and searches the whole scene only if that room has no level at this
// position. Children then search from their own positions, with the room found here as their hint.
// If nothing is found, the old room and level stay and the children get the original hint.
void KvSimController::LocateRoom(KvSimRoom* hint) {
    KvSimRoom* childHint = hint;
    KvSimLevel* level = nullptr;
    if (hint) {
        level = hint->FindLevelAt(GetWorldPosition());
        if (level) {
            SetRoom(hint);
            // Set even when SetRoom returns early, since the level can change within the same
            // room.
            mLevel = level;
        }
    }
    if (!level) {
        level = gKvSimScene ? gKvSimScene->FindLevelAt(GetWorldPosition()) : nullptr;
        if (level) {
            SetRoom(level->mRoom);
            mLevel = level;
            childHint = level->mRoom;
        } else {
            KvLog("KvSimController: Couldn't find a room for ", mName, " at location ", mWorldPosition);
        }
    }
    for (KvSimController* child : mChildren) {
        child->LocateRoom(childHint);
    }
}
