/*
 * Turns drawables into device draw calls. Bind picks the vertex layout and buffers and remembers
 * the kind in mBoundKind, and a draw goes out only while a kind is bound. Sub-meshes depend on an
 * earlier BindSubMesh or BindGeometry, whereas the other drawables bind their own buffers on each
 * draw and so replace that binding.
 */
#include "render/renderer/primitive_drawer.h"

#include "render/objects/drawables.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/renderer.h"

namespace {

// Point lists, effect meshes and line lists: position, colour and one texture pair.
constexpr uint32_t kLooseKind = kKvVertexKind_ColorTex1;

} // namespace

void KvPrimitiveDrawer::SetDevice(IKvDrawDevice* device) {
    mDevice = device;
    // Bindings made on the previous device don't carry over, so sub-mesh draws are skipped until
    // something is bound again.
    mBoundKind = ~0u;
}

void KvPrimitiveDrawer::Bind(uint32_t kind, uint32_t vertexBuffer, uint32_t indexBuffer) {
    if (!mDevice) {
        return;
    }
    // Stride 0 means the kind has no layout. Forgetting the kind as well as unbinding the vertices
    // is what makes the draw methods return early.
    if (KvVertexStride(kind) == 0 || vertexBuffer == 0) {
        mBoundKind = ~0u;
        mDevice->BindVertices(kind, 0);
        return;
    }
    mBoundKind = kind;
    mDevice->BindVertices(kind, vertexBuffer);
    mDevice->BindIndices(indexBuffer);
}

void KvPrimitiveDrawer::BindGeometry(const KvGeometryObject& geometry) {
    Bind(geometry.mVertexKind, geometry.mVertexBuffer, geometry.mIndexBuffer);
}

void KvPrimitiveDrawer::BindSubMesh(const KvSubMesh& subMesh) {
    // No blending of vertices between matrices: the shaders have none.
    Bind(subMesh.mVertexKind, subMesh.mVertexBuffer, subMesh.mIndexBuffer);
}

void KvPrimitiveDrawer::CountCall(int32_t category) {
    if (mRenderer) {
        mRenderer->Count(KvRenderer::kPrimitivesDrawn, category, 1);
    }
}

void KvPrimitiveDrawer::DrawSubMesh(const KvSubMesh& subMesh, int32_t category) {
    // Compares kinds, not buffers: two sub-meshes of the same kind both pass, so the caller must
    // bind this sub-mesh's buffers before drawing it.
    if (!mDevice || mBoundKind == ~0u || mBoundKind != subMesh.mVertexKind) {
        return;
    }
    mDevice->DrawIndexed(KvPrimitiveType::TriangleList, subMesh.mMinIndex, subMesh.mVertexCount,
                         subMesh.mStartIndex, subMesh.mTriangleCount);
    CountCall(category);
}

void KvPrimitiveDrawer::DrawColorMesh(const KvColorMesh& mesh, int32_t category) {
    if (!mDevice) {
        return;
    }
    if (mesh.mVertexKind != kKvVertexKind_ColorTex1 && mesh.mVertexKind != kKvVertexKind_ColorTex2) {
        // Buffer 0 takes the unbinding path in Bind, so a later sub-mesh draw can't pick up the
        // earlier binding.
        Bind(~0u, 0, 0);
        return;
    }
    Bind(mesh.mVertexKind, mesh.mVertexBuffer, mesh.mIndexBuffer);
    if (mBoundKind == ~0u) {
        return;
    }
    mDevice->DrawIndexed(KvPrimitiveType::TriangleList, 0, mesh.mVerticesInUse, 0, mesh.mPrimitiveCount);
    CountCall(category);
}

void KvPrimitiveDrawer::DrawPointList(const KvPointList& points, int32_t category) {
    // No index buffer, as the vertices are drawn in order. The binding changes even when the list
    // turns out to be empty.
    Bind(kLooseKind, points.mVertexBuffer, 0);
    if (!mDevice || mBoundKind == ~0u) {
        return;
    }
    // The live count never passes the points the buffer was made for.
    if (points.GetLiveCount() == 0) {
        return;
    }
    mDevice->Draw(KvPrimitiveType::TriangleList, 0, points.GetLiveCount());
    CountCall(category);
}

void KvPrimitiveDrawer::DrawEffectMesh(const KvEffectMesh& mesh, int32_t category) {
    Bind(kLooseKind, mesh.mVertexBuffer, 0);
    if (!mDevice || mBoundKind == ~0u) {
        return;
    }
    if (mesh.GetLiveCount() == 0) {
        return;
    }
    mDevice->Draw(KvPrimitiveType::TriangleList, 0, mesh.GetLiveCount());
    CountCall(category);
}

void KvPrimitiveDrawer::DrawLineList(const KvLineList& lines, int32_t category) {
    Bind(kLooseKind, lines.mVertexBuffer, 0);
    if (!mDevice || mBoundKind == ~0u) {
        return;
    }
    mDevice->Draw(KvPrimitiveType::LineList, 0, lines.mLineCount);
    CountCall(category);
}
