/*
 * Takes one billboard from its creation through a delay and a timed flip-book to its release into
 * the pool. Begin copies the arguments and the class's animation, and the first Update sets the
 * clock. Once the delay has passed, Update calls Start, which builds the node a single time and
 * fixes its world position, and then puts the current frame on the node's material. Until Start
 * has run, mPosition may be an offset from the owner named by mOwnerId; without an owner id it is
 * a world position. A saved record holds no frame pointers, so ReadFields has to be followed by
 * Restore.
 */
#include "effects/catalogue/billboard_instance.h"

#include <cmath>

#include "effects/catalogue/effect_manager.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/images/image.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/objects/billboard_node.h"

void BillboardInstance::Begin(EffectManager& manager, const BillboardArgs& args,
                              const EffectClassAnimation& animation) {
    mManager = &manager;
    mPosition = args.mPosition;
    mOwnerId = kNoEffectOwner;
    // The owner is followed by its id alone, so one that goes before the billboard shows is only
    // missed. One the catalogue cannot find again is taken where it stands now.
    if (auto* owner = dynamic_cast<KvNode*>(args.mOwner)) {
        // The lookup has to lead back to this very node. An id that is not registered, or that
        // finds another node, would later place the billboard at the wrong owner or at none.
        if (owner->mEffectOwnerId != kNoEffectOwner && manager.FindOwner(owner->mEffectOwnerId) == owner) {
            mOwnerId = owner->mEffectOwnerId;
        } else {
            // The position is in world space from here on, and mOwnerId stays empty so that Start
            // does not transform it a second time.
            mPosition = EffectOwnerToWorld(*owner, mPosition);
        }
    }
    mRoom = args.mRoom;
    mRoomIndex = 0xFFFFFFFFu;
    mScale = args.mScale;
    mDelay = args.mDelay;
    // Negative means the clock has not started; the first Update puts its own time here.
    mStartTime = -1.0f;
    // Unsaved unless someone enables it: a billboard lives too short to be worth a save.
    SetEnabled(0);
    mDuration = animation.mDuration;
    mFrameCount = static_cast<uint32_t>(animation.mFrameCount);
    mBlendSource = animation.mBlendSource;
    mBlendDestination = animation.mBlendDestination;
    FillEffectClassFrames(mFrames, manager, animation);
}

void BillboardInstance::Restore(EffectManager& manager, const EffectClassAnimation& animation) {
    mManager = &manager;
    FillEffectClassFrames(mFrames, manager, animation);
    // The count read from the record gives way to the number of frames just filled in.
    mFrameCount = static_cast<uint32_t>(mFrames.size());
    if (mOwnerId != kNoEffectOwner && !manager.FindOwner(mOwnerId)) {
        mOwnerId = kNoEffectOwner;
    }
}

// Update calls this on each pass after the delay, so a billboard that has its node returns at
// once. Nothing is changed before the model is at hand, so a failure leaves no half-built node.
bool BillboardInstance::Start() {
    if (mStarted) {
        return true;
    }
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    // The rotation and colour below are written to the model itself, so each billboard needs an
    // instance of its own.
    KvGeometryObject* model = cache ? cache->AcquireModelInstance(KvString(kModelFile), 2) : nullptr;
    if (!model) {
        return false;
    }
    // A quarter turn about the x axis: with a = -pi/2 the cosine is about 0 and the sine -1, so
    // the rows become (1, 0, 0), (0, 0, -1) and (0, 1, 0).
    const float a = kPi * -0.5f;
    model->mLocalRotation =
        KvMatrix33(1.0f, 0.0f, 0.0f, 0.0f, std::cos(a), std::sin(a), 0.0f, -std::sin(a), std::cos(a));
    if (!model->mSubMeshes.empty()) {
        model->mSubMeshes.front()->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    }
    mNode = new KvBillboardNode();
    mNode->AddChild(model);
    if (KvMaterial* material = mNode->GetMaterial()) {
        material->AddLayer(gKvRenderer->GetBlendLayer(0, mBlendSource, mBlendDestination));
        material->AddLayer(gKvRenderer->GetDepthLayer(1, 3, 0, 0, 0));
    }
    mNode->SetSorted(1, 1);
    mNode->SetLocalScale(mScale);
    mNode->UpdateTransform();
    // The owner is looked up by id at this moment, so its placement now counts and not the one it
    // had at Begin.
    if (KvNode* owner = mOwnerId != kNoEffectOwner ? mManager->FindOwner(mOwnerId) : nullptr) {
        mPosition = EffectOwnerToWorld(*owner, mPosition);
    }
    // Cleared once used: mPosition is now a world position, and an id kept here would also be
    // written to a save.
    mOwnerId = kNoEffectOwner;
    mNode->SetLocalPosition(mPosition);
    mNode->UpdateTransform();
    mNode->ComputeWorldBounds();
    mStarted = 1;
    return true;
}

void BillboardInstance::Update(float timeMs, KvCamera* camera) {
    (void)camera;
    if (!mManager) {
        return;
    }
    // Time counts from the first Update, not from the creation, so the delay also starts there.
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    const float e = timeMs - mStartTime;
    if (mOwnerId != kNoEffectOwner && !mManager->FindOwner(mOwnerId)) {
        mOwnerId = kNoEffectOwner;
    }
    // The delay has to be exceeded, not just reached. Even with a delay of 0 the first Update,
    // where e is 0, shows nothing.
    if (e <= mDelay) {
        return;
    }
    // With a delay of 50 and a duration of 1000 the billboard is released once e is above 1050.
    // The test for empty frames also keeps the index below within the vector. After Release the
    // object belongs to the pool again, so nothing here may touch it.
    if (!Start() || mDelay + mDuration < e || mFrames.empty()) {
        mManager->GetPool<BillboardInstance>().Release(this);
        return;
    }
    const uint32_t frame = EffectFlipBookFrame(e - mDelay, mDuration, static_cast<uint32_t>(mFrames.size()));
    // A null frame is skipped, so the material keeps the layer it had.
    if (KvMaterial* material = mNode->GetMaterial(); material && mFrames[frame]) {
        material->AddLayer(mFrames[frame]);
        mNode->RefreshMaterialState();
    }
}

void BillboardInstance::Draw(KvCamera* camera) {
    if (mStarted && mNode) {
        mNode->Draw(camera, 2);
    }
}

// The order and widths must match ReadFields exactly, as no field carries a tag. The fixed fields
// add up to kFieldBytes: nine 4-byte values before and after the node plus the position, the flags
// and the reserved bytes.
void BillboardInstance::WriteFields(KvBinaryWriter& out) const {
    out.WriteU8(mStarted);
    out.WriteF32(mScale);
    out.WriteF32(mPosition.x);
    out.WriteF32(mPosition.y);
    out.WriteF32(mPosition.z);
    out.WriteU32(mOwnerId);
    out.WriteU32(mRoomIndex);
    out.WriteU8(mNode ? 1 : 0);
    if (mNode) {
        mNode->Write(out);
    }
    out.WriteF32(mDelay);
    out.WriteU8(mReserved8);
    out.WriteF32(mDuration);
    out.WriteU32(mReserved32[0]);
    out.WriteU32(mReserved32[1]);
    out.WriteF32(mStartTime);
    out.WriteU32(mFrameCount);
}

void BillboardInstance::ReadFields(KvBinaryReader& in) {
    mStarted = in.ReadU8();
    mScale = in.ReadF32();
    mPosition.x = in.ReadF32();
    mPosition.y = in.ReadF32();
    mPosition.z = in.ReadF32();
    mOwnerId = in.ReadU32();
    mRoomIndex = in.ReadU32();
    // A failed reader must not lead to a node, so its state is checked along with the presence
    // byte.
    if (in.ReadU8() != 0 && in.Ok()) {
        mNode = new KvBillboardNode();
        // A node that stops short leaves the rest of the record unread: the record is damaged.
        if (mNode->Read(in)) {
            mNode->UpdateTransform();
        } else {
            in.SetFailed();
        }
    }
    mDelay = in.ReadF32();
    mReserved8 = in.ReadU8();
    mDuration = in.ReadF32();
    mReserved32[0] = in.ReadU32();
    mReserved32[1] = in.ReadU32();
    mStartTime = in.ReadF32();
    mFrameCount = in.ReadU32();
    // A started record without its node would never build one: it shows again from its start.
    if (mStarted && !mNode) {
        mStarted = 0;
    }
    // Start overwrites mNode, so a node kept without the started flag would leak.
    if (!mStarted && mNode) {
        delete mNode;
        mNode = nullptr;
    }
}

// The timing fields are not reset here: Begin or ReadFields sets them before the object is used
// again.
void BillboardInstance::Clear() {
    delete mNode;
    mNode = nullptr;
    mStarted = 0;
    mDelay = 0.0f;
    mScale = 1.0f;
    mRoom = nullptr;
    mRoomIndex = 0xFFFFFFFFu;
    mOwnerId = kNoEffectOwner;
    mPosition = KvVector3();
    mFrames.clear();
}
