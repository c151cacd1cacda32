// A motion text file baked onto the human skeleton, in the form (NOT or MOT) and frame order
// the first byte picks. A file that fails leaves no clip in the motion table.
#include <sstream>
#include <string>

#include "animation/files/motion_reader.h"
#include "animation/motion/motion_table.h"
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
    reader.switchesA[2] = (data[0] >> 2) & 1;
    MotionReader::Request request;
    request.motions = &motions;
    request.bones = &human.table;
    request.key = "fuzz";
    request.textOption = (data[0] >> 3) & 1;
    request.readerOption = (data[0] >> 4) & 1 ? 1 : 2;
    std::istringstream text(std::string(FzText(data + 1, size - 1)));
    const bool read = reader.ReadText(text, request);
    const MotionClip* clip = motions.FindMotion(request.key);
    FzCheck(read ? motions.GetCount() <= 1 : motions.GetCount() == 0, "a failed text leaves no clip behind");
    FzCheck(!clip || clip->length >= 2, "a registered motion has its frames");
    return 0;
}
