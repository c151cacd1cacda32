/*
 * Three full-screen overlays are drawn here: a night vision mask with moving noise, a binocular
 * mask and a white stun flash. BuildOverlayMeshes sets what stays fixed on the meshes (triangles,
 * colours, texture coordinates, first layers), and must run before DrawScreenOverlays, which
 * writes the corner positions for the current screen size, picks the masks and draws.
 * UpdateNightVisionNoise works between draws, sliding the second texture set of the night vision
 * mesh. Both of these heed mNightVisionOn.
 */
#include <array>

#include "effects/manager/oru_effects_mgr.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "render/materials/material.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"

namespace {

// The screen is drawn in units of 0 to 1, just in front of everything.
constexpr float kOverlayDepth = 0.01f;
// The noise moves at most this often, however fast the frames come.
constexpr float kNoiseInterval = 0.025f;
constexpr uint32_t kOverlayDrawMode = 2;

// A 3 by 3 grid, vertex i at column i mod 3 and row i div 3.
constexpr std::array<std::array<uint32_t, 3>, 8> kGridTriangles = {{
    {0, 3, 4},
    {0, 4, 1},
    {1, 4, 5},
    {1, 5, 2},
    {3, 6, 7},
    {3, 7, 4},
    {4, 7, 8},
    {4, 8, 5},
}};

const KvColor kOverlayWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Without a material or a renderer the mesh simply stays without these layers. The two blend
// numbers go to the renderer unchanged.
void AddOverlayLayers(KvColorMesh& mesh, uint32_t blendSource, uint32_t blendDestination) {
    KvMaterial* material = mesh.GetMaterial();
    if (!material || !gKvRenderer) {
        return;
    }
    material->AddLayer(gKvRenderer->GetColorLayer(1, kOverlayWhite, 1.0f));
    material->AddLayer(gKvRenderer->GetDepthLayer(0, 3, 0, 0));
    material->AddLayer(gKvRenderer->GetBlendLayer(0, blendSource, blendDestination));
    mesh.RefreshMaterialState();
}

// The first texture set mirrors one quarter of a mask into the four corners of the screen.
void BuildOverlayGrid(KvColorMesh& mesh, uint32_t sets, const KvColor& color) {
    mesh.SetVertexCount(9);
    mesh.mTexCoordSets = sets;
    mesh.SetTriangleCount(static_cast<uint32_t>(kGridTriangles.size()));
    mesh.mPrimitiveCount = static_cast<uint32_t>(kGridTriangles.size());
    const KvVector3 facing(0.0f, 0.0f, 1.0f);
    for (uint32_t t = 0; t < kGridTriangles.size(); ++t) {
        mesh.SetTriangle(t, kGridTriangles[t][0], kGridTriangles[t][1], kGridTriangles[t][2], facing, 0.0f);
    }
    for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t column = i % 3;
        const uint32_t row = i / 3;
        mesh.SetColor(i, color);
        // The middle column and row get 0.99 and the outer ones 0.01, so a coordinate runs 0.01,
        // 0.99, 0.01 across the screen. The centre, vertex 4, gets (0.99, 0.99) and all four
        // corners get (0.01, 0.01).
        mesh.SetTexCoord(i, column == 1 ? 0.99f : 0.01f, row == 1 ? 0.99f : 0.01f, 0);
        // Only a mesh with a second set may be written at index 1; the binocular mesh has one set.
        if (sets > 1) {
            // The noise tiles eight times across the screen.
            mesh.SetTexCoord(i, 4.0f * static_cast<float>(column), 4.0f * static_cast<float>(row), 1);
        }
    }
}

// hx and hy are half a pixel in screen units, and the whole grid moves left and up by them. On a
// screen 640 wide the middle column lands at 0.5 - 0.00078125 = 0.49921875.
void PlaceOverlayGrid(KvColorMesh& mesh, float hx, float hy) {
    const float xs[3] = {-hx, 0.5f - hx, 1.0f - hx};
    const float ys[3] = {-hy, 0.5f - hy, 1.0f - hy};
    for (uint32_t i = 0; i < 9 && i < mesh.mVertices.size(); ++i) {
        mesh.mVertices[i].mPosition = KvVector3(xs[i % 3], ys[i / 3], kOverlayDepth);
    }
    // The positions were written straight into the vertices, so the change has to be flagged by
    // hand.
    mesh.mGeometryDirty = 1;
}

void DrawOverlay(KvColorMesh& mesh, KvCamera* camera) {
    mesh.RefreshMaterialState();
    mesh.UpdateTransform();
    mesh.Draw(camera, kOverlayDrawMode);
}

void SetOverlayLayer(KvColorMesh& mesh, KvRenderLayer* layer) {
    if (KvMaterial* material = mesh.GetMaterial(); material && layer) {
        material->AddLayer(layer);
    }
}

} // namespace

// All three meshes are dereferenced unchecked, so they must exist before this call. Night vision
// needs two texture sets, one for the mask and one for the noise.
void OruEffectsMgr::BuildOverlayMeshes() {
    BuildOverlayGrid(*mNightVisionMesh, 2, KvColor(0.0f, 1.0f, 0.0f, 1.0f));
    AddOverlayLayers(*mNightVisionMesh, 0, 4);
    BuildOverlayGrid(*mBinocularMesh, 1, kOverlayWhite);
    AddOverlayLayers(*mBinocularMesh, 2, 3);

    KvColorMesh& stun = *mStunFlashMesh;
    stun.SetVertexCount(4);
    stun.mTexCoordSets = 1;
    stun.SetTriangleCount(2);
    stun.mPrimitiveCount = 2;
    const KvVector3 facing(0.0f, 0.0f, 1.0f);
    stun.SetTriangle(0, 0, 2, 1, facing, 0.0f);
    // Both triangles share the diagonal from corner 0 to corner 2 and turn the same way round.
    stun.SetTriangle(1, 3, 2, 0, facing, 0.0f);
    const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (uint32_t i = 0; i < 4; ++i) {
        stun.SetColor(i, kOverlayWhite);
        stun.SetTexCoord(i, uv[i][0], uv[i][1], 0);
    }
    AddOverlayLayers(stun, 2, 3);
    // The flash has the same picture in every view, so its layer is set once; the masks are chosen
    // at draw time.
    SetOverlayLayer(stun, mWhiteLayer);
}

void OruEffectsMgr::UpdateNightVisionNoise(float now) {
    // The wait runs from the last move, not from a fixed beat: after a move at 1.000, a frame at
    // 1.020 is skipped and one at 1.030 moves the noise.
    if (!mNightVisionOn || !mNightVisionMesh || mLastNoiseTime + kNoiseInterval > now) {
        return;
    }
    KvRandom& random = GetGlobalRandom();
    // One pair of offsets serves all vertices, so the pattern slides as a whole and keeps its
    // scale. The offsets add up from move to move, as each starts from the current coordinates.
    const float a = random.RangeFloat(-1.0f, 1.0f);
    const float b = random.RangeFloat(-1.0f, 1.0f);
    for (uint32_t i = 0; i < mNightVisionMesh->mVertices.size(); ++i) {
        const float* uv = mNightVisionMesh->GetTexCoord(i, 1);
        if (uv) {
            mNightVisionMesh->SetTexCoord(i, uv[0] + b, uv[1] + a, 1);
        }
    }
    mNightVisionMesh->mGeometryDirty = 1;
    mLastNoiseTime = now;
}

void OruEffectsMgr::DrawScreenOverlays(KvCamera* camera) {
    if (!gKvRenderer || !mNightVisionMesh || !mBinocularMesh || !mStunFlashMesh) {
        return;
    }
    const uint32_t width = gKvRenderer->GetWidth();
    const uint32_t height = gKvRenderer->GetHeight();
    const float hx = width ? 0.5f / static_cast<float>(width) : 0.0f;
    const float hy = height ? 0.5f / static_cast<float>(height) : 0.0f;
    const bool binoculars = gIOruDisplayMgr->IsBinocularViewRaised();
    // Night vision wins over the binoculars: with both on, only the night vision mesh is drawn,
    // and the raised binoculars merely change its mask, in camera mode 0 alone.
    if (mNightVisionOn) {
        PlaceOverlayGrid(*mNightVisionMesh, hx, hy);
        const bool raised = binoculars && gIOruSimulationMgr->GetCameraMode() == 0;
        SetOverlayLayer(*mNightVisionMesh, raised ? mRaisedMaskLayer : mMaskLayer);
        SetOverlayLayer(*mNightVisionMesh, mNoiseLayer);
        DrawOverlay(*mNightVisionMesh, camera);
    } else if (binoculars) {
        PlaceOverlayGrid(*mBinocularMesh, hx, hy);
        mBinocularMesh->SetColorAll(kOverlayWhite);
        if (KvMaterial* material = mBinocularMesh->GetMaterial(); material && gKvRenderer) {
            material->AddLayer(gKvRenderer->GetBlendLayer(0, 0, 4));
        }
        SetOverlayLayer(*mBinocularMesh, mBinocularLayer);
        DrawOverlay(*mBinocularMesh, camera);
    }
    // Outside the choice above and after it, so the flash covers whichever mask was drawn.
    if (gIOruSimulationMgr->IsPlayerStunned()) {
        KvColorMesh& stun = *mStunFlashMesh;
        const KvVector3 corners[4] = {{-hx, -hy, kOverlayDepth},
                                      {1.0f + hx, -hy, kOverlayDepth},
                                      {1.0f + hx, 1.0f + hy, kOverlayDepth},
                                      {-hx, 1.0f + hy, kOverlayDepth}};
        // The cube keeps the flash strong until late: a fraction of 1 gives alpha 1, 0.5 gives 1 -
        // 0.125 = 0.875, 0.2 gives 1 - 0.512 = 0.488, and 0 gives 0.
        const float fade = 1.0f - gIOruSimulationMgr->GetPlayerStunFraction();
        const KvColor color(1.0f, 1.0f, 1.0f, 1.0f - fade * fade * fade);
        for (uint32_t i = 0; i < 4; ++i) {
            stun.mVertices[i].mPosition = corners[i];
            stun.SetColor(i, color);
        }
        stun.mGeometryDirty = 1;
        DrawOverlay(stun, camera);
    }
}
