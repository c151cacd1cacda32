/*
 * Turns a cached model into the node's child, whitened and given two more layers, then on each
 * draw carries the node to the camera and draws the first drawable found below it.
 */
#include "scene/world/sky_box_node.h"

#include "render/camera/camera.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"

bool KvSkyBoxNode::Load(const KvString& fileName) {
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    KvGeometryObject* model = cache ? cache->AcquireModel(fileName, 1) : nullptr;
    if (!model) {
        return false;
    }
    const KvColor white(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& mesh : model->mSubMeshes) {
        mesh->SetColorAll(white);
        mesh->mColorsDirty = 1;
    }
    if (KvMaterial* material = model->GetMaterial()) {
        material->AddLayer(gKvRenderer->GetDepthLayer(0, 3, 0, 0));
        material->AddLayer(gKvRenderer->GetColorLayer(1, white, 1.0f));
    }
    model->UpdateTransform();
    AddChild(model);
    // Comes after the failure return, so a model that cannot be had leaves the renderer's clearing
    // as it was.
    gKvRenderer->mClearColorTarget = 0;
    return true;
}

void KvSkyBoxNode::Draw(KvCamera* camera, uint32_t category) {
    if (!camera) {
        return;
    }
    SetLocalPosition(camera->mWorldPosition);
    // The position just set must reach the child before it draws.
    UpdateWorld();
    if (KvGeometryObject* sky = FindFirstDrawable(1)) {
        sky->Draw(camera, category);
    }
}
