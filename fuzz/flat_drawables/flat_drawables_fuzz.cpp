// The stream forms of the colour mesh, the line list, the point list and the effect mesh, chosen
// by the low two bits of the first byte. Whatever reads, damaged or not, has every corner and
// segment end on one of its own vertices and a live count within its items, builds its device
// vertices, is written, reads back whole and writes the same bytes again.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/line_list.h"
#include "render/objects/point_list.h"

namespace {

template <class T> bool Within(const T& object, const KvColorVertex* vertex) {
    return vertex >= object.mVertices.data() && vertex < object.mVertices.data() + object.mVertices.size();
}

bool OnOwnVertices(const KvColorMesh& mesh) {
    for (uint32_t t = 0; t < mesh.mTriangleCount; ++t) {
        for (const KvColorVertex* corner : mesh.mTriangles[t].mCorners) {
            if (!Within(mesh, corner)) {
                return false;
            }
        }
    }
    return true;
}

bool OnOwnVertices(const KvLineList& lines) {
    for (uint32_t s = 0; s < lines.mLineCount; ++s) {
        for (const KvColorVertex* end : lines.mSegments[s].mEnds) {
            if (!Within(lines, end)) {
                return false;
            }
        }
    }
    return true;
}

bool OnOwnVertices(const KvPointList& points) {
    return points.GetLiveCount() <= points.mPointCount && points.mPointCount == points.mPoints.size();
}

bool OnOwnVertices(const KvEffectMesh& mesh) {
    if (mesh.GetLiveCount() > mesh.mTriangleCount) {
        return false;
    }
    for (uint32_t t = 0; t < mesh.mTriangleCount; ++t) {
        for (const KvColorVertex* corner : mesh.mTriangles[t].mCorners) {
            if (!Within(mesh, corner)) {
                return false;
            }
        }
    }
    return true;
}

template <class T> void RoundTrip(const uint8_t* data, size_t size) {
    KvBinaryReader in(data, size, "fuzz.flat");
    T object;
    if (!object.Read(in)) {
        return;
    }
    FzCheck(OnOwnVertices(object), "what reads stands on its own vertices");
    object.BuildVertices();
    object.ComputeBoundingSphere();
    KvBinaryWriter out;
    object.Write(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.flat");
    T again;
    FzCheck(again.Read(back) && back.AtEnd(), "a written flat drawable reads back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a flat drawable writes back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    if (size < 1) {
        return 0;
    }
    switch (data[0] & 3) {
    case 0:
        RoundTrip<KvColorMesh>(data + 1, size - 1);
        break;
    case 1:
        RoundTrip<KvLineList>(data + 1, size - 1);
        break;
    case 2:
        RoundTrip<KvPointList>(data + 1, size - 1);
        break;
    default:
        RoundTrip<KvEffectMesh>(data + 1, size - 1);
        break;
    }
    return 0;
}
