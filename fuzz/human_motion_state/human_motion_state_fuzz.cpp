// A soldier's saved motion record read into a fresh controller without a character: a refused
// record changes nothing; an accepted one holds its ranges, and what it writes reads back whole
// and writes the same bytes again. Flags are read as set or clear, so the input itself is not
// always what comes back.
#include <cmath>
#include <vector>

#include "animation/human/human_motion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/motion/motion_names.h"
#include "fuzz/fuzz_support.h"

namespace {

std::vector<uint8_t> Saved(const HumanMotion& motion) {
    KvBinaryWriter out;
    motion.SaveState(out);
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    HumanMotion motion(nullptr);
    const std::vector<uint8_t> fresh = Saved(motion);
    KvBinaryReader in(data, size, "fuzz.motion");
    motion.RestoreState(in);
    if (!in.Ok()) {
        FzCheck(Saved(motion) == fresh, "a refused record changes nothing");
        return 0;
    }
    FzCheck(motion.mPosture >= 0 && motion.mPosture <= 3, "the posture is one the motions know");
    FzCheck(motion.mSpeedMode >= 1 && motion.mSpeedMode <= 3, "the speed mode is one of three");
    FzCheck(motion.mDrawMotion >= 0 && motion.mDrawMotion < kMotionNameCount,
            "the draw motion is in the table");
    FzCheck(std::isfinite(motion.mAimOffset) && std::isfinite(motion.mUseEnd), "the clocks are finite");
    const std::vector<uint8_t> once = Saved(motion);
    HumanMotion again(nullptr);
    KvBinaryReader back(once.data(), once.size(), "written.motion");
    again.RestoreState(back);
    FzCheck(back.Ok() && back.AtEnd(), "a written record reads back whole");
    FzCheck(Saved(again) == once, "a record writes back to the same bytes");
    return 0;
}
