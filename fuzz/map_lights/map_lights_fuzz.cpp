// A map's light record in its new form (first byte 0) or its old form (1), and the map
// geometry node's placement form (2). A light that reads writes back at its version to bytes
// that read again the same; a node that reads writes a form that reads back whole.
#include <cstring>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "scene/world/light_data.h"
#include "scene/world/map_geometry_node.h"

namespace {

void Light(const uint8_t* data, size_t size, bool old) {
    KvBinaryReader in(data, size, "fuzz.map");
    LightData light;
    if (!(old ? light.ReadOld(in) : light.Read(in))) {
        return;
    }
    uint32_t version = 0;
    if (!old) {
        std::memcpy(&version, data, 4);
    }
    KvBinaryWriter out;
    old ? light.WriteOld(out) : light.Write(out, version);
    KvBinaryReader back(out.Data(), out.Size(), "written.map");
    LightData again;
    FzCheck(old ? again.ReadOld(back) : again.Read(back), "a written light reads back");
    KvBinaryWriter twice;
    old ? again.WriteOld(twice) : again.Write(twice, version);
    FzCheck(twice.Bytes() == out.Bytes(), "a light writes back to the same bytes");
}

void Node(const uint8_t* data, size_t size) {
    KvBinaryReader in(data, size, "fuzz.map");
    KvMapGeometryNode node;
    if (!node.ReadPlacement(in, 0, 0)) {
        return;
    }
    KvBinaryWriter out;
    node.WritePlacement(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.map");
    KvMapGeometryNode again;
    FzCheck(again.ReadPlacement(back, 0, 0) && back.AtEnd(), "a written node reads back whole");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    switch (data[0] % 3) {
    case 0:
        Light(data + 1, size - 1, false);
        break;
    case 1:
        Light(data + 1, size - 1, true);
        break;
    default:
        Node(data + 1, size - 1);
        break;
    }
    return 0;
}
