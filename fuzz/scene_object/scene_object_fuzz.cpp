// A placed scene object as node streams store it: the named part, the flags, a material, the
// spheres and the placement. Whatever it read, damaged or not, is written; that writing reads
// back whole and writes the same bytes again.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"
#include "render/objects/scene_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvBinaryReader in(data, size, "fuzz.node");
    KvTransformObject object;
    object.Read(in);
    KvBinaryWriter out;
    object.Write(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.node");
    KvTransformObject again;
    FzCheck(again.Read(back) && back.AtEnd(), "a written scene object reads back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a scene object writes back to the same bytes");
    return 0;
}
