/*
 * Builds a quad from the camera's right and up axes, packs it into vertex bytes, and draws it once
 * from buffers that exist only for this call.
 */
#include "testsupport/render/facing_quad.h"

#include <cstring>
#include <vector>

#include "render/camera/camera.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/primitive_drawer.h"
#include "render/renderer/renderer.h"

void TsDrawFacingQuad(KvRenderer& renderer, const KvCamera& camera, const KvVector3& centre, float half,
                      uint32_t argb, uint32_t lighting) {
    const KvVector3 right = half * camera.mRightAxis;
    const KvVector3 up = half * camera.mUp;
    // Seen from the camera the corners run upper left, upper right, lower right, lower left. The
    // indices 0 1 2 and 0 2 3 rely on this order to split the quad along one diagonal.
    const KvVector3 corners[4] = {centre - right + up, centre + right + up, centre + right - up,
                                  centre - right - up};
    // Points back against the view direction, so a lit quad is shaded as facing the camera.
    const KvVector3 normal = camera.mDirection.Negated();
    std::vector<uint8_t> bytes;
    for (const KvVector3& p : corners) {
        const float words[6] = {p.x, p.y, p.z, normal.x, normal.y, normal.z};
        const size_t at = bytes.size();
        // Each vertex takes 36 bytes: position and normal fill the first 24, the colour follows at
        // 24, and the last 8 stay zero. Four vertices make 144 bytes.
        bytes.resize(at + 36, 0);
        std::memcpy(&bytes[at], words, sizeof words);
        std::memcpy(&bytes[at + 24], &argb, 4);
    }
    static const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    IKvDrawDevice* device = renderer.GetDrawDevice();
    KvSubMesh mesh;
    mesh.mVertexKind = 4;
    mesh.mVertexBuffer = device->CreateVertexBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    mesh.mIndexBuffer = device->CreateIndexBuffer(indices, sizeof indices);
    mesh.mVertexCount = 4;
    mesh.mTriangleCount = 2;
    mesh.mLightingMode = lighting;
    renderer.GetPrimitiveDrawer()->BindSubMesh(mesh);
    renderer.DrawSubMesh(mesh, 0);
    // The mesh is a local that merely carries the buffer handles, so they are released here, after
    // the draw that reads them.
    device->ReleaseBuffer(mesh.mVertexBuffer);
    device->ReleaseBuffer(mesh.mIndexBuffer);
}
