// A binary motion file baked onto the human skeleton, its frame order and drift switches picked
// by the first byte. A motion that reads is written as a motion cache, which must read back
// and write the same bytes again; one that fails leaves the motion table empty.
#include "animation/files/motion_reader.h"
#include "animation/motion/motion_table.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/animation/skeleton_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    const TsSkeleton& human = TsSharedHumanSkeleton();
    MotionTable motions;
    MotionReader reader(data[0] & 3, human.boneCount);
    reader.switchesA[0] = (data[0] >> 2) & 1;
    reader.switchesA[1] = (data[0] >> 3) & 1;
    reader.switchesB[0] = (data[0] >> 4) & 1;
    MotionReader::Request request;
    request.motions = &motions;
    request.bones = &human.table;
    request.key = "fuzz";
    request.readerOption = (data[0] >> 5) & 1 ? 1 : 2;
    request.keyStep = 1 + ((data[0] >> 6) & 3);
    KvBinaryReader in(data + 1, size - 1, "fuzz.bmf");
    if (!reader.ReadBinary(in, request)) {
        FzCheck(motions.GetCount() == 0, "a refused motion registers nothing");
        return 0;
    }
    const MotionClip* clip = motions.FindMotion(request.key);
    FzCheck(clip && clip->length >= 2, "a motion that reads is registered whole");
    KvBinaryWriter cache;
    cache.WriteF32(MotionReader::kCacheVersion);
    clip->Write(cache);
    MotionTable again;
    request.motions = &again;
    KvBinaryReader back(cache.Data(), cache.Size(), "fuzz.dam");
    FzCheck(reader.ReadCache(back, request) && back.AtEnd(), "the motion's cache reads back whole");
    KvBinaryWriter cacheAgain;
    cacheAgain.WriteF32(MotionReader::kCacheVersion);
    again.FindMotion(request.key)->Write(cacheAgain);
    FzCheck(cacheAgain.Bytes() == cache.Bytes(), "the cache writes back to the same bytes");
    return 0;
}
