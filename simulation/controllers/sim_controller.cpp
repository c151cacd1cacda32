#include "simulation/controllers/sim_controller.h"

#include "foundation/diagnostics/log_stream.h"
#include "world/render/world_interface.h"
#include "world/scene/sim_scene.h"

KvSimController::KvSimController(const KvString& name) : mName(name), mChildren(1), mPortals(1), mParts(1) {}

KvSimController::~KvSimController() {
    DetachFromPortals();
    KvSimController::SetRoom(nullptr);
    if (gKvSimScene && mKeepWorldObject == 0 && mWorldObject) {
        GetWorldInterface().DestroyWorldObject(mWorldObject);
    }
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
    mRoom = room;
    if (mKeepWorldObject == 0 && mWorldObject) {
        mWorldObject->SetRenderRoom(room ? room->mRenderRoom : nullptr);
    }
}

void KvSimController::RelinkToVoxels() {
    if (!mRoom) {
        return;
    }
    if (mCollision3DKind != kCollisionNone) {
        // Linking into the room's voxels joins here with the voxel queries.
        UnlinkFromVoxels();
    }
    for (KvSimController* child : mChildren) {
        child->RelinkToVoxels();
    }
}

bool KvSimController::TestRay(const KvRay&, const KvVector3&, uint32_t, uint32_t, KvVector3&, KvVector3&,
                              KvVector3&, KvVector3&, float&, uint8_t&, const KvCollisionFace*& face,
                              uint32_t& hitCode) {
    face = nullptr;
    hitCode = 0;
    return false;
}

bool KvSimController::TestSweep(float, const KvVector3&, const KvVector3&, bool, uint32_t, uint32_t,
                                KvVector3&, KvVector3&, float&) {
    return false;
}

bool KvSimController::TestRayInPartition(const KvRay&, uint32_t, float&, KvVector3&, KvVector3&,
                                         const KvCollisionFace*& face) {
    face = nullptr;
    return false;
}

void KvSimController::DetachFromPortals() {
    for (KvSimPortal* portal : mPortals) {
        portal->DetachController(this);
    }
    mPortals.SetSizeExact(0);
}

void KvSimController::UnlinkFromVoxels() {
    // No voxel holds a controller yet, so there is no link to drop.
}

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
        mWorldPosition = mWorldObject->GetWorldPosition() + turned * scale;
        QuaternionMultiply(mWorldOrientation, orientation, mSceneNode->GetLocalOrientation());
        mWorldScale = mSceneNode->GetLocalScale() * scale;
        return;
    }
    if (kind != 1 && mWorldObject) {
        mWorldObject->BringUpToDate();
    }
    mWorldPosition = mSceneNode->GetLocalPosition();
    mWorldOrientation = mSceneNode->GetLocalOrientation();
    mWorldScale = mSceneNode->GetLocalScale();
}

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

void KvSimController::LocateRoom(KvSimRoom* hint) {
    KvSimRoom* childHint = hint;
    KvSimLevel* level = nullptr;
    if (hint) {
        level = hint->FindLevelAt(GetWorldPosition());
        if (level) {
            SetRoom(hint);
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
