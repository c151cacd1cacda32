/*
 * Groups the sub-meshes of effect models into shared render batches and draws them together.
 * Adding a model rebuilds the buffers of every batch, and removing one drops the batches it leaves
 * empty. In a frame the old marks are cleared first, the models then mark what they show, and
 * drawing comes last. The two free functions load a model ready to draw and give its textures
 * back.
 */
#include "effects/catalogue/effect_model_batches.h"

#include <algorithm>

#include "foundation/maths/matrix44.h"
#include "foundation/streams/binary_reader.h"
#include "render/batches/render_batch.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/world/world_batches.h"

namespace {

// A hidden gap between visible members this small is drawn with them rather than split.
constexpr uint32_t kMergeMaxVertices = 300;
constexpr uint32_t kMergeMaxPrimitives = 100;
// The textures of an effect's model are those of the game's models.
constexpr uint32_t kEffectModelUsage = 2;

} // namespace

EffectModelBatches::EffectModelBatches() = default;
EffectModelBatches::~EffectModelBatches() = default;

void EffectModelBatches::Add(KvGeometryObject& model) {
    if (!KvBatchOwnedGeometry(mBatches, model, model.mWorldMatrix)) {
        return;
    }
    for (const auto& batch : mBatches) {
        // A limit of zero means the batch has not been set up yet; one that already has limits
        // keeps them.
        if (batch->mMergeMaxVertices == 0) {
            batch->mMergeMaxVertices = kMergeMaxVertices;
            batch->mMergeMaxPrimitives = kMergeMaxPrimitives;
        }
        batch->mIndicesWritten = 0;
        batch->RebuildBuffers();
    }
}

void EffectModelBatches::Remove(KvGeometryObject& model) {
    if (!model.mDrawnByOwner) {
        return;
    }
    for (const auto& mesh : model.mSubMeshes) {
        KvRenderBatch* batch = mesh->mBatch;
        if (!batch) {
            continue;
        }
        const auto at = std::find(batch->mMembers.begin(), batch->mMembers.end(), mesh.get());
        // Each member has its matrix at its own index: the matrix goes with the member.
        const auto index = static_cast<size_t>(at - batch->mMembers.begin());
        if (batch->mWorldTransform && index < batch->mMatrices.size() && at != batch->mMembers.end()) {
            batch->mMatrices.erase(batch->mMatrices.begin() + static_cast<std::ptrdiff_t>(index));
        }
        // Comes after the matrix is erased, because the matrix is found by the member's index,
        // which is lost here.
        batch->RemoveMesh(mesh.get());
    }
    KvUnbatchOwnedGeometry(model);
    std::erase_if(mBatches,
                  [](const std::unique_ptr<KvRenderBatch>& batch) { return batch->mMembers.empty(); });
}

void EffectModelBatches::BeginFrame() {
    for (const auto& batch : mBatches) {
        batch->ClearMarks();
    }
}

void EffectModelBatches::Draw(int category) {
    if (mBatches.empty()) {
        return;
    }
    if (gKvRenderer) {
        // The vertices are already in world space, so a transform left from an earlier draw would
        // move them twice.
        const KvMatrix44 identity;
        gKvRenderer->SetWorldTransform(&identity);
    }
    for (const auto& batch : mBatches) {
        // One changed member is enough to refill the batch, and an unchanged batch skips the work.
        if (std::any_of(batch->mMembers.begin(), batch->mMembers.end(),
                        [](const KvSubMesh* member) { return member->mDirty != 0; })) {
            batch->FillBuffers(false);
        }
        batch->Draw(category);
    }
}

std::unique_ptr<KvGeometryObject> ReadEffectModel(KvBinaryReader& in) {
    auto model = std::make_unique<KvGeometryObject>();
    if (!model->Read(in) || !in.Ok()) {
        in.SetFailed();
        return nullptr;
    }
    model->UpdateBounds();
    model->ComputeWorldTransform();
    model->RefreshMaterialState();
    model->AcquireTextures(kEffectModelUsage);
    return model;
}

void FreeEffectModel(std::unique_ptr<KvGeometryObject>& model) {
    if (model) {
        // The textures go back while the model still exists. The pointer is null afterwards, so a
        // second call does nothing.
        model->ReleaseTextures();
        model.reset();
    }
}
