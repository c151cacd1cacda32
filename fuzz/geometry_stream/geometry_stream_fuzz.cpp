// A geometry object's own stream form: the placed scene object, the shared positions and the
// sub-meshes with their corners and triangles. Whatever it read, damaged or not, is written; that
// writing reads back whole, every corner stands on one of the object's own positions, and it
// writes the same bytes again.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"

namespace {

bool CornersStandOnOwnPositions(const KvGeometryObject& object) {
    for (const auto& mesh : object.mSubMeshes) {
        for (const KvMeshCorner& corner : mesh->mCorners) {
            if (corner.mPosition != &object.mPositions[corner.mVertexIndex]) {
                return false;
            }
        }
        for (const KvMeshTriangle& triangle : mesh->mTriangles) {
            for (const KvMeshCorner* corner : triangle.mCorners) {
                if (corner < mesh->mCorners.data() ||
                    corner >= mesh->mCorners.data() + mesh->mCorners.size()) {
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvBinaryReader in(data, size, "fuzz.geo");
    KvGeometryObject object;
    object.ReadGeometry(in);
    FzCheck(CornersStandOnOwnPositions(object), "what reads stands on the object's own positions");
    // What was read is used as the game would: bounds, a ray and the vertex data.
    object.UpdateBounds();
    object.UpdateTransform();
    for (const auto& mesh : object.mSubMeshes) {
        mesh->BuildVertexBuffer();
    }
    KvBinaryWriter out;
    object.WriteGeometry(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.geo");
    KvGeometryObject again;
    FzCheck(again.ReadGeometry(back) && back.AtEnd(), "a written geometry object reads back whole");
    FzCheck(CornersStandOnOwnPositions(again), "what reads back stands on its own positions");
    KvBinaryWriter outAgain;
    again.WriteGeometry(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a geometry object writes back to the same bytes");
    return 0;
}
