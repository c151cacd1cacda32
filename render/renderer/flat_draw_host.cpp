/*
 * Passes what the flat drawables ask for, such as view values, byte counts and draws, on to the
 * renderer. A draw sets the world matrix and applies the layers of the drawable's material, if it
 * has one, before the renderer's own draw call, so that call finds both in place. Colour meshes
 * and line lists bring their own world matrix, while point lists and effect meshes are drawn under
 * the identity.
 */
#include "render/renderer/flat_draw_host.h"

#include "render/materials/material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/line_list.h"
#include "render/objects/point_list.h"
#include "render/renderer/renderer.h"
#include "render/renderer/view_state.h"

// The array is filled in the order left, right, top, bottom, near clip. The renderer must have a
// view state by then.
void KvRendererFlatDrawHost::GetViewValues(float values[5]) const {
    const KvViewState& view = *mRenderer->GetViewState();
    values[0] = view.mLeft;
    values[1] = view.mRight;
    values[2] = view.mTop;
    values[3] = view.mBottom;
    values[4] = view.mNearClip;
}

// A view state without a direction or an up vector yields +x and +y in their place.
void KvRendererFlatDrawHost::GetViewDirections(KvVector3* direction, KvVector3* up) const {
    const KvViewState& view = *mRenderer->GetViewState();
    *direction = view.mDirection ? *view.mDirection : KvVector3(1.0f, 0.0f, 0.0f);
    *up = view.mUp ? *view.mUp : KvVector3(0.0f, 1.0f, 0.0f);
}

float KvRendererFlatDrawHost::GetAspect() const {
    const uint32_t height = mRenderer->GetHeight();
    // A height of 0 would divide by zero, so it gives 1; 800 by 600 gives about 1.33.
    return height == 0 ? 1.0f : static_cast<float>(mRenderer->GetWidth()) / static_cast<float>(height);
}

void KvRendererFlatDrawHost::AddCategoryCount(int32_t category, uint32_t bytes) {
    mRenderer->AddCategoryCount(category, bytes);
}

void KvRendererFlatDrawHost::SubtractCategoryCount(int32_t category, uint32_t bytes) {
    mRenderer->SubtractCategoryCount(category, bytes);
}

void KvRendererFlatDrawHost::DrawColorMesh(KvColorMesh& mesh, int32_t category) {
    if (KvMaterial* material = mesh.GetMaterial()) {
        material->ApplyLayers();
    }
    mRenderer->SetWorldTransform(&mesh.mWorldMatrix);
    mRenderer->DrawColorMesh(mesh, category);
}

void KvRendererFlatDrawHost::DrawLineList(KvLineList& lines, int32_t category) {
    if (KvMaterial* material = lines.GetMaterial()) {
        material->ApplyLayers();
    }
    mRenderer->SetWorldTransform(&lines.mWorldMatrix);
    mRenderer->DrawLineList(lines, category);
}

void KvRendererFlatDrawHost::DrawPointList(KvPointList& points, int32_t category) {
    // No matrix of the list is used: its positions are taken as world coordinates.
    const KvMatrix44 identity;
    mRenderer->SetWorldTransform(&identity);
    if (KvMaterial* material = points.GetMaterial()) {
        material->ApplyLayers();
    }
    mRenderer->DrawPointList(points, category);
}

void KvRendererFlatDrawHost::DrawEffectMesh(KvEffectMesh& mesh, int32_t category) {
    const KvMatrix44 identity;
    mRenderer->SetWorldTransform(&identity);
    if (KvMaterial* material = mesh.GetMaterial()) {
        material->ApplyLayers();
    }
    mRenderer->DrawEffectMesh(mesh, category);
}
