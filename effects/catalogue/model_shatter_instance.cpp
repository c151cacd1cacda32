/*
 * Turns the first half of a model's triangles into the particles of one effect mesh, lets them
 * spin and sink for five seconds, then gives the instance back to its pool. Begin builds the node,
 * particle system and mesh; Update waits out the delay, calls Start once, and from then on feeds
 * time to the particle controller. Start copies the model's layers and joins the mesh to a batch
 * in a list that all instances share. Draw relies on the order of the live instances to draw that
 * list once, and Clear must take the mesh out of its batch before the node goes.
 */
#include "effects/catalogue/model_shatter_instance.h"

#include <algorithm>
#include <vector>

#include "effects/catalogue/effect_animation.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/particle_effect_instance.h"
#include "effects/particles/particle_system.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/matrix44.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/batches/triangle_batch.h"
#include "render/materials/layered_material.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"

namespace {

constexpr float kShatterPi = 3.14159265f;
const KvVector3 kShatterUp(0.0f, 0.0f, 1.0f);
const KvVector3 kShatterSecond(0.0f, -1.0f, 0.0f);

// The fragments of every shatter, one batch for each look: its texture layer and key.
struct FragmentBatch {
    // Held by pointer so that the batch keeps its address when the vector grows or erases: each
    // mesh remembers its batch by raw pointer.
    std::unique_ptr<KvTriangleBatch> mBatch;
    const KvRenderLayer* mTexture = nullptr;
    uint32_t mKey = 0;
};

std::vector<FragmentBatch>& FragmentBatches() {
    static std::vector<FragmentBatch> batches;
    return batches;
}

KvVector3 ShatterTurn(const KvMatrix33& r, const KvVector3& v) {
    KvVector3 out;
    return Matrix33TimesVector3(out, r, v);
}

// Compares each component within 1e-6, because a rotated normal seldom comes out exactly equal to
// the axis.
bool ShatterNear(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
}

KvLayeredMaterial* LayeredOf(const KvSceneObject& object) {
    return dynamic_cast<KvLayeredMaterial*>(object.GetMaterial());
}

} // namespace

// Prepares everything that does not depend on the start moment; layers, world position and
// batching wait for Start. On false, mNode has not been set and the caller must release the
// instance.
bool ModelShatterInstance::Begin(EffectManager& manager, const ModelShatterArgs& args) {
    mManager = &manager;
    mPosition = args.mPosition;
    mDirection = args.mDirection;
    mOwner = dynamic_cast<KvNode*>(args.mOwner);
    // The record carries the id and not the pointer, so Restore can find the owner again after a
    // load.
    mOwnerId = mOwner ? mOwner->mEffectOwnerId : kNoEffectOwner;
    mRoom = args.mRoom;
    mDelay = args.mDelay;
    mStartTime = -1.0f;
    // The model shatters its first drawable.
    const auto* model = dynamic_cast<const KvNode*>(args.mModel);
    mSourceModel = model ? model->FindFirstDrawable(1) : nullptr;
    KvSubMesh* sub =
        mSourceModel && mSourceModel->GetSubMeshCount() > 0 ? mSourceModel->mSubMeshes[0].get() : nullptr;
    if (!sub) {
        KvLog("ModelShatterInstance: the model to shatter has no sub-mesh; no effect is made");
        return false;
    }
    auto node = std::make_unique<KvNode>();
    // Without an owner the pieces keep the model's own frame.
    KvMatrix33 rotation;
    if (mOwner) {
        node->SetLocalPosition(mOwner->GetWorldPosition());
        node->SetLocalRotation(mOwner->GetWorldRotation());
        node->SetLocalScale(mOwner->GetWorldScale());
        rotation = mOwner->GetWorldRotation();
    }
    // One fragment for every two triangles, rounded down, taken from the front of the list: 10
    // triangles give 5 fragments and 1 gives none. The effect is still made with none.
    const uint32_t n = static_cast<uint32_t>(sub->mTriangles.size()) / 2;
    auto system = std::make_unique<ParticleSystem>();
    system->mDrawableKind = ParticleSystem::kKindMesh;
    system->mEmitterShape = 4;
    system->mDrawMode = 1;
    system->mColliderInterval = 0.1f;
    system->mController.minimum = 0.0f;
    system->mController.maximum = 5.0f;
    system->mController.kind = FloatController::kKindLinear;
    system->mBaseSpeed = 0.4f;
    system->mSpeedVariation = 0.3f;
    // Comes to 4 seconds of the 5-second life.
    system->mSizeShrinkTime = 5.0f - 5.0f * 0.2f;
    system->mBaseLife = 5.0f;
    system->mReserved2 = 0.0f;
    system->mEmissionEnabled = 0;
    system->mReserved7 = 0;
    system->mWindowStart = 0.0f;
    system->mWindowEnd = 5.0f;
    KvVector3 axis;
    if (!sub->mTriangles.empty()) {
        const KvPlane& plane = sub->mTriangles[0].mPlane;
        const KvVector3 m = ShatterTurn(rotation, KvVector3(plane.a, plane.b, plane.c));
        // The cross product gives an axis lying in the plane of the first triangle. A normal equal
        // to up would make it zero, so that case crosses with the second vector: (0, 0, 1) x (0,
        // -1, 0) = (1, 0, 0). Otherwise, for example, (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
        axis = ShatterNear(m, kShatterUp) ? KvVector3::Cross(m, kShatterSecond)
                                          : KvVector3::Cross(m, kShatterUp);
    }
    system->mFixedSpinAxis = 1;
    system->mSpinAxis = axis;
    system->mReserved3 = 0.0f;
    system->SetDirection(-kShatterUp.x, -kShatterUp.y, -kShatterUp.z);
    system->mVelocityMode = ParticleSystem::kVelocityFalling;
    // One whole turn takes the full five seconds, about 1.26 radians a second.
    system->mSpinPeriod = 5.0f;
    system->mSpinPeriodVariation = 0.0f;
    system->mReserved456[0] = system->mReserved456[1] = 0.0f;
    system->SetCapacity(n);
    auto mesh = std::make_unique<KvEffectMesh>();
    // Three vertices for each triangle, with none shared between neighbours, so that every
    // fragment can move apart from the rest.
    mesh->SetVertexCount(3 * n);
    mesh->SetTriangleCount(n);
    system->mSpawnRecordCount = n;
    KvRandom& random = GetGlobalRandom();
    for (uint32_t i = 0; i < n; ++i) {
        const KvMeshTriangle& t = sub->mTriangles[i];
        KvVector3 p[3];
        for (int j = 0; j < 3; ++j) {
            // A corner that is null or has no position falls back to a default vector instead of
            // being dereferenced.
            p[j] = t.mCorners[j] && t.mCorners[j]->mPosition ? *t.mCorners[j]->mPosition : KvVector3();
        }
        // The centroid, about which the fragment turns.
        const KvVector3 c = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
        mesh->SetTriangle(i, 3 * i, 3 * i + 1, 3 * i + 2);
        mesh->mTriangles[i].mPosition = ShatterTurn(rotation, c);
        // A coin toss picks the sense of the turn, so fragments share one axis but not one
        // direction.
        const KvVector3 spin = random.NextBool() ? axis : -axis;
        const float rate = random.RangeFloat(kShatterPi * (1.0f / 12.0f), kShatterPi * (1.0f / 6.0f));
        const float k = random.RangeFloat(0.01f, 0.02f);
        // The direction is down, with a length k between 0.01 and 0.02, and the life of 5 seconds
        // matches the system's.
        system->SetSpawnRecord(i, c, spin, 0.0f, -kShatterUp * k, rate, 0.0f, 5.0f, 0.0f);
        for (uint32_t j = 0; j < 3; ++j) {
            KvColorVertex& v = mesh->mVertices[3 * i + j];
            if (const KvMeshCorner* corner = t.mCorners[j]) {
                v.mColor = corner->mColor;
                v.mPackedColor = corner->mPackedColor;
                v.mTexCoords[0][0] = corner->mTexCoords[0][0];
                v.mTexCoords[0][1] = corner->mTexCoords[0][1];
            }
            // Corners are stored relative to the centroid. For corners (0, 0, 0), (1, 0, 0) and
            // (0, 1, 0) the centroid is (1/3, 1/3, 0), so the first is kept as (-1/3, -1/3, 0)
            // before the rotation.
            v.mPosition = ShatterTurn(rotation, p[j] - c);
        }
    }
    // The mesh must be complete by here, as the local pointer is empty after the move. The same
    // goes for the system two lines below.
    system->SetEffectMesh(std::move(mesh));
    AttachSharedParticleAffector(*system, manager.GetSharedGravityForce());
    node->AddChild(std::move(system));
    mFlags[2] = 1;
    mSpareWord = 0;
    mFlags[0] = 0;
    mTotalLength = 5.0f * 1000.0f;
    node->UpdateTransform();
    mNode = std::move(node);
    return true;
}

// Searches the node each time instead of keeping a second pointer, so there is nothing to go stale
// when Clear or ReadFields replaces the node. The result can be null, and callers test for it.
ParticleSystem* ModelShatterInstance::GetSystem() const {
    return FindParticleSystem(mNode.get());
}

// Reconnects what the record does not hold: the manager, the shared gravity force and the owner
// pointer.
void ModelShatterInstance::Restore(EffectManager& manager) {
    mManager = &manager;
    if (ParticleSystem* system = GetSystem()) {
        AttachSharedParticleAffector(*system, manager.GetSharedGravityForce());
    }
    mOwner = mOwnerId != kNoEffectOwner ? manager.FindOwner(mOwnerId) : nullptr;
}

KvTriangleBatch* ModelShatterInstance::GetBatch() const {
    const ParticleSystem* system = GetSystem();
    return system && system->GetEffectMesh() ? system->GetEffectMesh()->mBatch : nullptr;
}

int32_t ModelShatterInstance::GetBatchCount() {
    return static_cast<int32_t>(FragmentBatches().size());
}

// Joins the mesh to the batch for its look, making that batch if it is the first. Start runs it
// for a new shatter and ReadFields for one saved in flight. The material must have its layers by
// then, since both the snapshot and the look are taken from it here.
void ModelShatterInstance::Batch() {
    ParticleSystem* system = GetSystem();
    KvEffectMesh* mesh = system ? system->GetEffectMesh() : nullptr;
    // A model with a single triangle gives a mesh without vertices, which joins no batch.
    if (!mesh || mesh->mVertexCount == 0) {
        return;
    }
    mesh->mMaterial = LayeredOf(*mesh);
    // The batch applies the material's snapshot: without one the fragments would draw with none of
    // the model's layers, and their backs culled.
    if (KvMaterial* material = mesh->GetMaterial()) {
        material->PushLayers();
        material->Snapshot();
        material->PopLayers();
    }
    mesh->BuildVertices();
    // Looks are matched by the address of the layer, not its contents, so two equal but separate
    // layers get two batches.
    const KvRenderLayer* texture = mesh->GetMaterial() ? mesh->GetMaterial()->FindLayer(6) : nullptr;
    const uint32_t key = mesh->mDrawValues[1];
    std::vector<FragmentBatch>& batches = FragmentBatches();
    auto at = std::find_if(batches.begin(), batches.end(),
                           [&](const FragmentBatch& b) { return b.mTexture == texture && b.mKey == key; });
    if (at == batches.end()) {
        batches.push_back({std::make_unique<KvTriangleBatch>(), texture, key});
        // push_back may move the vector's storage, which makes the old iterator invalid.
        at = batches.end() - 1;
    }
    at->mBatch->AddMesh(mesh);
}

// Update calls this every frame once the delay is over; mStarted lets the work happen only once.
void ModelShatterInstance::Start() {
    if (mStarted) {
        return;
    }
    ParticleSystem* system = GetSystem();
    if (!system) {
        // mStarted is still 0 on this path, which tells Update to return without touching the
        // released instance further.
        mManager->GetPool<ModelShatterInstance>().Release(this);
        return;
    }
    system->mController.restartPending = 1;
    system->mController.restartMode = 1;
    system->mController.userFlagC = 1;
    KvSubMesh* sub =
        mSourceModel && mSourceModel->GetSubMeshCount() > 0 ? mSourceModel->mSubMeshes[0].get() : nullptr;
    KvEffectMesh* mesh = system->GetEffectMesh();
    if (mesh && mesh->GetMaterial()) {
        if (sub && sub->GetMaterial()) {
            // These layers must be added before Batch below, which looks up layer 6 and snapshots
            // the whole set.
            for (uint32_t type : {6u, 0u, 4u, 7u}) {
                if (KvRenderLayer* layer = sub->GetMaterial()->FindLayer(type)) {
                    mesh->GetMaterial()->AddLayer(layer);
                }
            }
        }
        // This layer lets the backs of the fragments be seen as they turn.
        if (gKvRenderer) {
            mesh->GetMaterial()->AddLayer(gKvRenderer->GetCullModeLayer(0));
        }
    }
    if (mOwner) {
        // Converts the position from the owner's frame in place, so a second run would apply the
        // owner's transform twice. The mStarted test prevents that.
        mPosition = EffectOwnerToWorld(*mOwner, mPosition);
    }
    mNode->SetLocalPosition(mPosition);
    mNode->UpdateWorldTransform();
    mNode->UpdateTransform();
    Batch();
    mStarted = 1;
}

// The first call fixes the start time, and all else follows from the time since then. With a delay
// of 500 and a first call at 2000, the pieces start at 2500 and the instance is released by the
// first call after 7500.
void ModelShatterInstance::Update(float timeMs, KvCamera* camera) {
    (void)camera;
    if (!mManager) {
        return;
    }
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    const float e = timeMs - mStartTime;
    if (e < mDelay) {
        return;
    }
    Start();
    if (!mStarted) {
        return;
    }
    if (mTotalLength + mDelay < e) {
        // Nothing may use the instance after the release, hence the immediate return. One long
        // time step can start and release it in the same call.
        mManager->GetPool<ModelShatterInstance>().Release(this);
        return;
    }
    if (ParticleSystem* system = GetSystem()) {
        // The controller counts seconds from the end of the delay: 100 ms after it becomes 0.1.
        system->OnControllerTime(std::max(0.0f, e - mDelay) * 0.001f);
    }
}

void ModelShatterInstance::Draw(KvCamera* camera) {
    // The first live instance clears the batches' marks, the last draws them, once a frame.
    if (!mPreviousLive) {
        for (FragmentBatch& batch : FragmentBatches()) {
            batch.mBatch->ClearMarks();
        }
    }
    // An instance still waiting skips only its own node. It may be the first or last live one, so
    // clearing and drawing the batches stay outside this test.
    if (mStarted && mNode) {
        mNode->Draw(camera, 2);
    }
    if (!mNextLive && gKvRenderer) {
        // One batch holds fragments from several instances, so no single node's transform could
        // serve for all of them.
        const KvMatrix44 identity;
        gKvRenderer->SetWorldTransform(&identity);
        for (FragmentBatch& batch : FragmentBatches()) {
            batch.mBatch->Draw();
        }
    }
}

// ReadFields takes the fields in this same order, so the two must change together, along with
// kFieldBytes: 56 bytes without the node.
void ModelShatterInstance::WriteFields(KvBinaryWriter& out) const {
    out.WriteU8(mStarted);
    WriteVector3(out, mPosition);
    WriteVector3(out, mDirection);
    // One not started yet writes the node it was given.
    if (mNode) {
        mNode->Write(out);
    } else {
        // An empty node keeps the layout the same, as the reader expects a node at this place in
        // every record.
        KvNode().Write(out);
    }
    out.WriteU32(mOwnerId);
    out.WriteU32(mRoomIndex);
    out.WriteF32(mDelay);
    out.WriteF32(mTotalLength);
    out.WriteF32(mStartTime);
    out.WriteU32(mSpareWord);
    out.WriteU8(mFlags[0]);
    out.WriteU8(mFlags[1]);
    out.WriteU8(mFlags[2]);
    out.WriteU32(mSpareWord);
}

void ModelShatterInstance::ReadFields(KvBinaryReader& in) {
    mStarted = in.ReadU8();
    mPosition = ReadVector3(in);
    mDirection = ReadVector3(in);
    auto node = std::make_unique<KvNode>();
    // A stream that has already failed is not handed to the node. The failure mark makes the test
    // further down drop the half-read node.
    if (!in.Ok() || !node->Read(in)) {
        in.SetFailed();
    }
    mOwnerId = in.ReadU32();
    mRoomIndex = in.ReadU32();
    mDelay = in.ReadF32();
    mTotalLength = in.ReadF32();
    mStartTime = in.ReadF32();
    mSpareWord = in.ReadU32();
    mFlags[0] = in.ReadU8();
    mFlags[1] = in.ReadU8();
    mFlags[2] = in.ReadU8();
    // The word is stored twice; the second copy is the one that stays.
    mSpareWord = in.ReadU32();
    if (in.Ok()) {
        PlaceReadParticleTree(*node);
        mNode = std::move(node);
        if (mStarted) {
            // Batch membership is not saved, so a shatter in flight joins again. The node must
            // already be in mNode, where Batch looks for the system.
            Batch();
        }
    }
}

// Returns the instance to its default field values for reuse, leaving mManager and mNextFree
// alone.
void ModelShatterInstance::Clear() {
    if (ParticleSystem* system = GetSystem(); system && system->GetEffectMesh()) {
        KvEffectMesh* mesh = system->GetEffectMesh();
        if (mesh->mBatch) {
            // Has to come before the node is reset: the batch refers to the mesh by pointer and
            // would otherwise keep one to a destroyed mesh.
            mesh->mBatch->RemoveMesh(mesh);
        }
    }
    mNode.reset();
    // A batch whose fragments are all gone goes with them.
    std::vector<FragmentBatch>& batches = FragmentBatches();
    batches.erase(std::remove_if(batches.begin(), batches.end(),
                                 [](const FragmentBatch& b) { return b.mBatch->mMembers.empty(); }),
                  batches.end());
    mStarted = 0;
    mOwner = nullptr;
    mOwnerId = kNoEffectOwner;
    mRoom = nullptr;
    mRoomIndex = 0xFFFFFFFFu;
    mSourceModel = nullptr;
    mPosition = mDirection = KvVector3();
    mDelay = 0.0f;
    mTotalLength = kLengthMs;
    mStartTime = -1.0f;
    mSpareWord = 1;
    mFlags[0] = mFlags[1] = mFlags[2] = 0;
}
