// A material as model and map files store it, in any of its stream versions. Whatever it read,
// damaged or not, is written; that writing reads back whole and writes the same bytes again.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvBinaryReader in(data, size, "fuzz.qob");
    KvLayeredMaterial material;
    material.Read(in);
    KvBinaryWriter out;
    material.Write(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.qob");
    KvLayeredMaterial again;
    FzCheck(again.Read(back) && back.AtEnd(), "a written material reads back whole");
    FzCheck(again.mVersion == KvLayeredMaterial::kCurrentVersion,
            "a material is written in the current version");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a material writes back to the same bytes");
    return 0;
}
