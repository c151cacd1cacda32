// A skeleton cache (".skl") read into a fresh character. A cache that reads is written as a
// cache again, which must read back and write the same bytes; the skeleton is then posed. One
// that fails leaves no skeleton and no bone in the table.
#include "animation/character/motion_manager.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

KvBinaryWriter CacheOf(const MotionManager& character) {
    KvBinaryWriter out;
    out.WriteF32(2.0f);
    out.WriteU32(static_cast<uint32_t>(const_cast<MotionManager&>(character).GetBoneCount()));
    character.GetRootBone()->WriteTree(out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    MotionManager character(2, KvVector3(0.01f, 0.01f, 0.01f));
    character.SetGeometrySlotCount(2);
    KvBinaryReader in(data, size, "fuzz.skl");
    if (!character.ReadSkeletonCache(in, KvString("fuzz.skl"))) {
        FzCheck(character.GetBoneCount() == 0 && !character.GetRootBone(),
                "a refused cache leaves no skeleton");
        return 0;
    }
    FzCheck(character.GetBoneCount() >= 1 && character.GetRootBone(),
            "a cache that reads gives its skeleton");
    const KvBinaryWriter cache = CacheOf(character);
    MotionManager again(2, KvVector3(0.01f, 0.01f, 0.01f));
    again.SetGeometrySlotCount(2);
    KvBinaryReader back(cache.Data(), cache.Size(), "written.skl");
    FzCheck(again.ReadSkeletonCache(back, KvString("written.skl")) && back.AtEnd(),
            "a written skeleton cache reads back whole");
    FzCheck(CacheOf(again).Bytes() == cache.Bytes(), "a skeleton cache writes back to the same bytes");
    character.SetCurrentGeometry(0);
    character.UpdatePose();
    character.UpdateBounds();
    return 0;
}
