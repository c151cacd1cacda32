/*
 * Draws geometry objects by walking their sub-meshes against the camera's clip planes and sending
 * those that are seen one of three ways: into the camera's depth-sorted queue, as a mark in their
 * render batch, or straight to the device with their own buffers. Draw runs the sequence: batches
 * built or refilled, lights pushed, old marks cleared, sub-meshes walked, batches drawn, lights
 * popped. The marks link the walk to the batch draws, so that order matters. The renderer is
 * reached through the global gKvRenderer; statistics, world matrices and direct draws are skipped
 * while it is null.
 */
#include "render/renderer/geometry_drawer.h"

#include <algorithm>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "render/batches/render_batch.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/lights/light.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/primitive_drawer.h"
#include "render/renderer/renderer.h"
#include "render/renderer/sorted_draw_queue.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

namespace {

// The sub-mesh sphere tests of every geometry object share one record: each test restores it
// before the next.
uint8_t sSubMeshRetiredPlanes[KvCamera::kMaxPlanes] = {};

// Inline into the walks: a view queues its see-through sub-meshes by the hundred, and the calls
// would cost as much as the queueing.
[[gnu::always_inline]] inline void QueueSubMesh(KvCamera& camera, KvGeometryObject& object, KvSubMesh& mesh,
                                                uint32_t category) {
    KvSortedDrawQueue* queue = camera.mSortedQueue;
    if (!queue) {
        return;
    }
    // Measured from where the object stands now and drawn with its matrix of now: an owner may
    // place the object elsewhere before the queue draws.
    queue->AddMatrixAt(camera, &mesh, object.mWorldMatrix, object.mWorldSphere.mCenter, category);
}

void Count(KvRenderer::Counter counter, uint32_t category) {
    if (gKvRenderer) {
        gKvRenderer->Count(counter, static_cast<int32_t>(category), 1);
    }
}

// The camera takes no null light, so only what it took is popped again.
uint32_t PushLights(KvCamera& camera, const std::vector<KvLight*>& lights) {
    // The count goes back to the caller, which hands it to PopLights so that pushes and pops
    // balance even when the list holds nulls.
    uint32_t pushed = 0;
    for (KvLight* light : lights) {
        if (light) {
            camera.PushLight(light);
            ++pushed;
        }
    }
    return pushed;
}

// Pops from the end of the camera's list, so pushes must nest: a sub-mesh's lights come off in
// DrawOneSubMesh before Draw takes off those of the object.
void PopLights(KvCamera& camera, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        camera.PopLight();
    }
}

// Texture, texture-set, then vertex-colour animation: each advances once a frame for a part that
// is seen.
void UpdateEffectInstances(KvSubMesh& mesh) {
    for (const KvSceneAnimSlot* slot : {&mesh.mTextureAnim, &mesh.mTextureSetAnim, &mesh.mVertexColorAnim}) {
        if (KvSceneAnimInstance* instance = slot->Get()) {
            instance->Update();
        }
    }
}

// Finds the sub-mesh's material as a layered one and keeps the result in the sub-mesh, so the cast
// is not repeated once it has succeeded. The result is null when the material is of another type
// or absent, and FindBatch accepts that.
KvLayeredMaterial* BatchMaterialOf(KvSubMesh& mesh) {
    if (!mesh.mMaterial) {
        mesh.mMaterial = dynamic_cast<KvLayeredMaterial*>(mesh.GetMaterial());
    }
    return mesh.mMaterial;
}

void SetWorld(const KvMatrix44& matrix) {
    if (gKvRenderer) {
        gKvRenderer->SetWorldTransform(&matrix);
    }
}

// Sends one seen sub-mesh down its way. The queue is chosen only when both the camera and the
// sub-mesh are sorted; a sorted sub-mesh under an unsorted camera is drawn at once with its own
// buffers.
void DrawOneSubMesh(KvCamera& camera, KvGeometryObject& object, KvSubMesh& mesh, uint32_t category) {
    UpdateEffectInstances(mesh);
    // A batched sub-mesh is only marked here and drawn later with its batch, when lights pushed
    // now would already be popped again.
    const uint32_t pushed = mesh.mBatched ? 0 : PushLights(camera, mesh.mLights);
    if (camera.mSorted && mesh.mSorted) {
        QueueSubMesh(camera, object, mesh, category);
    } else if (mesh.mBatched && mesh.mBatch) {
        // Nothing is drawn yet: DrawBatches draws what was marked once the walk is over.
        mesh.mBatch->Mark(mesh.mBatchIndex);
    } else {
        // The layers must be on the device before the direct draw, which does not apply them
        // itself.
        if (KvMaterial* material = mesh.GetMaterial()) {
            material->ApplyLayers();
        }
        KvGeometryDrawer::DrawSubMeshDirect(mesh, static_cast<int32_t>(category));
    }
    PopLights(camera, pushed);
    // Counted for all three ways, so a sub-mesh that is queued or marked already counts as drawn
    // here.
    Count(KvRenderer::kMeshesDrawn, category);
}

[[gnu::always_inline]] inline void QueueOneSubMesh(KvCamera& camera, KvGeometryObject& object,
                                                   KvSubMesh& mesh, uint32_t category) {
    UpdateEffectInstances(mesh);
    QueueSubMesh(camera, object, mesh, category);
    Count(KvRenderer::kMeshesDrawn, category);
}

// The culled walk of DrawWithCulling and QueueWithCulling: the object's sphere first, then each
// sub-mesh's unless the object already lies inside every plane.
template <class Each>
void WalkWithCulling(KvCamera& camera, KvGeometryObject& object, uint32_t category, bool setWorld,
                     Each each) {
    // The test also retires planes that need no further testing for what lies inside the sphere,
    // and notes them in the object's array so they can be restored.
    if (camera.CullSphereRetiring(object.mWorldSphere, object.mRetiredClipPlanes)) {
        Count(KvRenderer::kModelsCulled, category);
        // This early exit restores as well, or the next object would be tested against fewer
        // planes.
        camera.RestoreClipPlanes(object.mRetiredClipPlanes);
        return;
    }
    // The queueing walk passes false, because its entries are handed the object's matrix when they
    // are added.
    if (setWorld) {
        SetWorld(object.mWorldMatrix);
    }
    // With no plane left active the object lies wholly inside, so its sub-meshes are drawn without
    // tests of their own.
    if (camera.mActivePlaneCount == 0) {
        for (const auto& mesh : object.mSubMeshes) {
            each(*mesh);
        }
    } else {
        for (const auto& mesh : object.mSubMeshes) {
            // Only the planes that the object's own test left active are tested here.
            if (camera.CullSphereRetiring(mesh->mWorldSphere, sSubMeshRetiredPlanes)) {
                Count(KvRenderer::kMeshesCulled, category);
            } else {
                each(*mesh);
            }
            // Restored after each sub-mesh, culled or not: the next one reuses the shared record
            // and must meet the same planes as this one did.
            camera.RestoreClipPlanes(sSubMeshRetiredPlanes);
        }
    }
    // The object counts as drawn once its own sphere passes, even if each of its sub-meshes was
    // culled.
    Count(KvRenderer::kModelsDrawn, category);
    camera.RestoreClipPlanes(object.mRetiredClipPlanes);
}

// The sub-meshes of a see-through object into the camera's queue, each queued where it is walked.
[[gnu::noinline]] void QueueSubMeshes(KvCamera& camera, KvGeometryObject& object, uint32_t category) {
    // Without culling the sub-meshes are queued untested and the object is counted here; with
    // culling the walk does the counting.
    if (object.mCulling) {
        WalkWithCulling(camera, object, category, false,
                        [&](KvSubMesh& mesh) { QueueOneSubMesh(camera, object, mesh, category); });
    } else {
        for (const auto& mesh : object.mSubMeshes) {
            QueueOneSubMesh(camera, object, *mesh, category);
        }
        Count(KvRenderer::kModelsDrawn, category);
    }
}

// Gives back the two buffers DrawSubMeshDirect made. The handles are zeroed even without a device,
// so the next direct draw makes new ones.
void ReleaseOwnBuffers(KvSubMesh& mesh) {
    IKvDrawDevice* device = gKvRenderer ? gKvRenderer->GetDrawDevice() : nullptr;
    for (uint32_t* buffer : {&mesh.mVertexBuffer, &mesh.mIndexBuffer}) {
        if (*buffer && device) {
            device->ReleaseBuffer(*buffer);
        }
        *buffer = 0;
    }
}

void ReleaseHook(KvGeometryObject& object) {
    KvGeometryDrawer::ReleaseDeviceBuffers(object);
}

} // namespace

// Until this has run, geometry objects do not draw through this class; setting default hooks, as
// the tests do on teardown, undoes it.
void KvGeometryDrawer::Install() {
    KvGeometryRenderHooks hooks;
    hooks.mDraw = &KvGeometryDrawer::Draw;
    hooks.mReleaseDeviceBuffers = &ReleaseHook;
    hooks.mRefillDeviceBuffers = &KvGeometryDrawer::RefillDeviceBuffers;
    hooks.mSwapTextureSuffix = &KvGeometryDrawer::SwapTextureSuffix;
    KvGeometryObject::SetRenderHooks(hooks);
}

// Draws one object for one camera, adding to the statistics of the given category. A hidden object
// or a null camera returns before anything is built, counted or lit.
void KvGeometryDrawer::Draw(KvGeometryObject& object, KvCamera* camera, uint32_t category) {
    if (object.mHidden || !camera) {
        return;
    }
    // When the owner draws the object, its sub-meshes are still walked here, but building,
    // refilling and drawing batches, clearing marks and pushing the object's lights are left out.
    const bool own = !object.mDrawnByOwner;
    if (own) {
        if (object.mBatched && object.mBatches.empty()) {
            BuildBatches(object);
            // The new batches were just built from the current vertices, so clearing the flag
            // spares the refill below.
            object.mGeometryDirty = 0;
        }
        if (object.mGeometryDirty) {
            RefillDeviceBuffers(object, true);
            object.mGeometryDirty = 0;
        }
    }
    // The first draw fixes the category that is charged with the object's bytes, and later draws
    // under another one do not move them. This comes after BuildBatches, which adds to mSizeTotal;
    // ReleaseDeviceBuffers takes the bytes off again.
    if (object.mCategory == KvSceneObject::kNoCategory) {
        object.mCategory = category;
        if (gKvRenderer) {
            gKvRenderer->AddCategoryCount(static_cast<int32_t>(category), object.mSizeTotal);
        }
    }
    // These lights stay on through the walk and the batch draws, and come off at the very end.
    const uint32_t pushed = own ? PushLights(*camera, object.mLights) : 0;
    if (own) {
        // Marks left from the last draw would show sub-meshes that are culled this time.
        ClearBatchMarks(object);
    }
    if (camera->mSorted && object.mSorted) {
        QueueSubMeshes(*camera, object, category);
    } else {
        auto draw = [&](KvSubMesh& mesh) { DrawOneSubMesh(*camera, object, mesh, category); };
        if (object.mCulling) {
            WalkWithCulling(*camera, object, category, true, draw);
        } else {
            // Set before the sub-meshes, since direct draws among them use it.
            SetWorld(object.mWorldMatrix);
            for (const auto& mesh : object.mSubMeshes) {
                draw(*mesh);
            }
            Count(KvRenderer::kModelsDrawn, category);
        }
    }
    // After the walk, because the walk sets the marks, and before PopLights, so the batches are
    // drawn with the object's lights on.
    if (own && object.mBatched) {
        DrawBatches(object, category);
    }
    PopLights(*camera, pushed);
}

// Adds up the object's size and groups its sub-meshes by material and vertex kind. The size takes
// 12 bytes per position, 28 per triangle and 60 per vertex, sub-meshes outside the batches
// included: one quad with 4 positions, 4 vertices and 2 triangles comes to 48 + 240 + 56 = 344.
void KvGeometryDrawer::BuildBatches(KvGeometryObject& object) {
    uint32_t bytes = 12 * static_cast<uint32_t>(object.mPositions.size());
    for (const auto& mesh : object.mSubMeshes) {
        bytes += 28 * mesh->mTriangleCount + 60 * mesh->mVertexCount;
    }
    object.mSizeTotal += bytes;
    for (const auto& part : object.mSubMeshes) {
        KvSubMesh& mesh = *part;
        if (mesh.mSorted || mesh.mVertexCount == 0 || mesh.mTriangleCount == 0) {
            continue;
        }
        mesh.BuildVertexBuffer();
        KvLayeredMaterial* material = BatchMaterialOf(mesh);
        KvRenderBatch* batch = FindBatch(object, material, mesh.mVertexKind);
        if (!batch) {
            batch = AddBatch(object, material, mesh.mVertexKind);
        }
        // Members, owners and marks grow together, one entry for each sub-mesh, and must stay in
        // step.
        batch->mMembers.push_back(&mesh);
        batch->mOwners.push_back(&object);
        mesh.mBatched = 1;
        mesh.mBatch = batch;
        batch->mVertexFormat = mesh.mVertexFormat;
        if (object.mPerMemberMatrices) {
            // One matrix per member, the first in the slot the batch starts with.
            batch->mMatrices.resize(batch->mMembers.size());
            batch->mMatrices.back() = object.mWorldMatrix;
        }
        // Unmarked at first: the walk decides what is seen.
        batch->mMarks.push_back(0);
        batch->mVertexCount += mesh.mVertexCount;
        ++batch->mMemberCount;
        // Three indices per triangle, so two quads of two triangles each bring the batch to 12.
        batch->mIndexCount += 3 * mesh.mTriangleCount;
    }
    // Only now are the members and counts of the batches complete, so the buffers are built once
    // for all of them.
    for (KvRenderBatch* batch : object.mBatches) {
        batch->RebuildBuffers();
    }
}

KvRenderBatch* KvGeometryDrawer::FindBatch(KvGeometryObject& object, KvLayeredMaterial* material,
                                           uint32_t kind) {
    for (KvRenderBatch* batch : object.mBatches) {
        if (batch->mVertexKind != kind) {
            continue;
        }
        // The batch is changed by the search: one without a material takes the caller's, which may
        // itself be null.
        if (!batch->mMaterial) {
            batch->mMaterial = material;
            return batch;
        }
        // Compared by content, so sub-meshes with separate but equal materials share a batch. A
        // null material never matches a batch that already has one.
        if (material && batch->mMaterial->IsEqual(*material)) {
            return batch;
        }
    }
    return nullptr;
}

// The object's list holds the new batch until ReleaseDeviceBuffers deletes it.
KvRenderBatch* KvGeometryDrawer::AddBatch(KvGeometryObject& object, KvLayeredMaterial* material,
                                          uint32_t kind) {
    auto* batch = new KvRenderBatch();
    batch->mMaterial = material;
    batch->mVertexKind = kind;
    batch->mDynamic = object.mDynamic;
    object.mBatches.push_back(batch);
    return batch;
}

void KvGeometryDrawer::ClearBatchMarks(KvGeometryObject& object) {
    for (KvRenderBatch* batch : object.mBatches) {
        batch->ClearMarks();
    }
}

// Draws the batches after the walk has marked their members. The object's matrix goes either to
// the device as the world matrix or, with per-member matrices, into the batches themselves.
void KvGeometryDrawer::DrawBatches(KvGeometryObject& object, uint32_t category) {
    const auto drawCategory = static_cast<int32_t>(category);
    // An animation stepped while its member was marked changed the member: this frame shows it.
    for (KvRenderBatch* batch : object.mBatches) {
        if (std::any_of(batch->mMembers.begin(), batch->mMembers.end(),
                        [](const KvSubMesh* member) { return member->mDirty != 0; })) {
            // False asks for a refill without a rebuild, unlike the refill of a dirty object in
            // Draw.
            batch->FillBuffers(false);
        }
    }
    if (!object.mPerMemberMatrices) {
        SetWorld(object.mWorldMatrix);
        for (KvRenderBatch* batch : object.mBatches) {
            batch->Draw(drawCategory);
        }
        return;
    }
    // The placement travels in the batch's matrices on this path, so the device's world matrix is
    // left at identity.
    SetWorld(KvMatrix44{});
    for (KvRenderBatch* batch : object.mBatches) {
        for (KvMatrix44& matrix : batch->mMatrices) {
            matrix = object.mWorldMatrix;
        }
        batch->mWorldTransform = 1;
    }
    // After the matrices are current and before the first draw, so the lighting goes with this
    // frame's placement.
    UpdateBatchLighting(object);
    for (KvRenderBatch* batch : object.mBatches) {
        batch->Draw(drawCategory);
    }
}

void KvGeometryDrawer::UpdateBatchLighting(KvGeometryObject& object) {
    for (KvRenderBatch* batch : object.mBatches) {
        batch->UpdateVertexLighting();
    }
}

// Undoes what drawing set up: the bytes charged to the category, the batches and the buffers of
// single sub-meshes. The category is cleared too, so the next draw charges the object anew under
// whatever category it is given.
void KvGeometryDrawer::ReleaseDeviceBuffers(KvGeometryObject& object) {
    if (object.mCategory != KvSceneObject::kNoCategory) {
        if (gKvRenderer) {
            gKvRenderer->SubtractCategoryCount(static_cast<int32_t>(object.mCategory), object.mSizeTotal);
        }
        object.mCategory = KvSceneObject::kNoCategory;
    }
    // The batch clears the batched flag and batch link of each member as it goes.
    for (KvRenderBatch* batch : object.mBatches) {
        // The batch is still listed here; its buffers go first, then the batch, and the list is
        // emptied after the loop.
        batch->ReleaseBuffers();
        delete batch;
    }
    object.mBatches.clear();
    // Sub-meshes outside the batches made buffers of their own; they go too, or they would leak.
    for (const auto& mesh : object.mSubMeshes) {
        mesh->mBatched = 0;
        mesh->mBatch = nullptr;
        ReleaseOwnBuffers(*mesh);
        mesh->ReleaseDeviceBuffers();
    }
}

// Sends changed vertices to buffers that already exist. The rebuild flag concerns only the
// batches; sub-meshes with their own buffer have their vertices rewritten either way.
void KvGeometryDrawer::RefillDeviceBuffers(KvGeometryObject& object, bool rebuild) {
    for (KvRenderBatch* batch : object.mBatches) {
        batch->FillBuffers(rebuild);
    }
    IKvDrawDevice* device = gKvRenderer ? gKvRenderer->GetDrawDevice() : nullptr;
    for (const auto& part : object.mSubMeshes) {
        KvSubMesh& mesh = *part;
        // Batched sub-meshes were filled with their batch above, and one without a buffer has not
        // been drawn directly yet and will build its data then.
        if (mesh.mBatched || !mesh.mVertexBuffer || !device) {
            continue;
        }
        mesh.BuildVertexBuffer();
        device->UpdateBuffer(mesh.mVertexBuffer, 0, mesh.mVertexData.data(),
                             static_cast<uint32_t>(mesh.mVertexData.size()));
    }
}

// Draws one sub-mesh from its own buffers, making them on the first call and keeping them for
// later ones. The caller applies the material and sets the world matrix beforehand.
void KvGeometryDrawer::DrawSubMeshDirect(KvSubMesh& mesh, int32_t category) {
    KvRenderer* renderer = gKvRenderer;
    IKvDrawDevice* device = renderer ? renderer->GetDrawDevice() : nullptr;
    if (!device || mesh.mVertexCount == 0 || mesh.mTriangleCount == 0) {
        return;
    }
    if (!mesh.mVertexBuffer) {
        mesh.BuildVertexBuffer();
        // With no vertices or no indices no buffer is made, so a later draw tries again.
        if (mesh.mVertexData.empty() || mesh.mIndices.empty()) {
            return;
        }
        mesh.mVertexBuffer = device->CreateVertexBuffer(mesh.mVertexData.data(),
                                                        static_cast<uint32_t>(mesh.mVertexData.size()));
        // The size is in bytes: 6 indices of 16 bits make 12.
        mesh.mIndexBuffer = device->CreateIndexBuffer(
            mesh.mIndices.data(), static_cast<uint32_t>(mesh.mIndices.size() * sizeof(uint16_t)));
        // The buffers hold this sub-mesh alone, so its indices and vertices start at 0.
        mesh.mStartIndex = 0;
        mesh.mMinIndex = 0;
    } else if (mesh.mColorsDirty || mesh.mTexCoordsDirty) {
        // An animation stepped just before this draw changed them: this frame shows it.
        mesh.BuildVertexBuffer();
        // Only vertices are rewritten; the index buffer stays as it was made.
        device->UpdateBuffer(mesh.mVertexBuffer, 0, mesh.mVertexData.data(),
                             static_cast<uint32_t>(mesh.mVertexData.size()));
    }
    // The draw call reads the buffers bound here, so binding comes first.
    renderer->GetPrimitiveDrawer()->BindSubMesh(mesh);
    renderer->DrawSubMesh(mesh, category);
}

// Replaces the end of each texture's name and puts the texture so named into the material. With
// suffix "b02", "wallb01" keeps its first 7 - 3 = 4 letters and becomes "wallb02.kvb". Nothing
// happens without a renderer and a texture manager, and a sub-mesh lacking the layer or its
// surface is passed over.
void KvGeometryDrawer::SwapTextureSuffix(KvGeometryObject& object, const KvString& suffix) {
    KvRenderer* renderer = gKvRenderer;
    KvTextureMgr* textures = renderer ? renderer->GetTextureMgr() : nullptr;
    if (!textures) {
        return;
    }
    for (const auto& part : object.mSubMeshes) {
        KvSubMesh& mesh = *part;
        KvMaterial* material = mesh.GetMaterial();
        // This flag decides which of the two texture layer types is looked up, cast to and later
        // replaced; the casts below rely on the lookup having used the same flag.
        const bool passC = mesh.mLoaderFlags[2] != 0;
        KvRenderLayer* layer =
            material ? material->FindLayer(passC ? KvRenderLayer::kTextureC : KvRenderLayer::kTextureA)
                     : nullptr;
        if (!layer) {
            continue;
        }
        KvSurface* old = passC ? static_cast<KvTextureCLayer*>(layer)->mValues.mSurface
                               : static_cast<KvTextureALayer*>(layer)->mValues.mSurface;
        if (!old) {
            continue;
        }
        // The lengths are unsigned, so a name no longer than the suffix must keep 0 letters
        // instead of wrapping round: "b1" becomes "b02.kvb".
        const uint32_t keep =
            old->mName.Length() > suffix.Length() ? old->mName.Length() - suffix.Length() : 0;
        KvString name = old->mName.Left(keep);
        name += suffix;
        name += ".kvb";
        KvSurface* surface = textures->AcquireSurface(KvFileName(name), old->mPerformanceType, 0);
        // A texture that cannot be had leaves the sub-mesh with its old layer and in its batch,
        // and the loop goes on.
        if (!surface) {
            KvLog("KvGeometryObject::SwapTextureSuffix: no texture ", name.Chars(), ", ", old->mName.Chars(),
                  " kept\n");
            continue;
        }
        // The batch draws its members with one shared material, which this sub-mesh is about to
        // leave. From now on it is drawn with its own buffers.
        if (mesh.mBatched && mesh.mBatch) {
            mesh.mBatch->RemoveMesh(&mesh);
        }
        KvRenderLayer* swapped = nullptr;
        if (passC) {
            // Read from the old layer before AddLayer replaces it, so the new one differs in its
            // surface but keeps these values.
            const KvTextureStageValues& values = static_cast<KvTextureCLayer*>(layer)->mValues;
            swapped = renderer->GetTextureCLayer(surface, values.mValue0, values.mValue1, values.mValue2);
        } else {
            const KvTexturePassValues& values = static_cast<KvTextureALayer*>(layer)->mValues;
            swapped = renderer->GetTextureALayer(surface, values.mValue1, values.mValue2, 0xFFFFFFFFu);
        }
        if (swapped) {
            material->AddLayer(swapped);
        }
    }
}
