// A camera script (".csp"), the player's own file of camera bookmarks. What reads is written,
// read again and written again: the two writings must be the same bytes. Against the input it is
// not symmetric: the version is read and ignored, so it is written back as 2.
#include <cstdint>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "simulation/camera/sim_camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    SimCamera::Bookmarks().clear();
    KvBinaryReader in(data, size, "fuzz.csp");
    std::vector<SimCamera::CameraBookmark> read;
    if (SimCamera::ReadScript(in, read)) {
        SimCamera::Bookmarks() = read;
        KvBinaryWriter out;
        SimCamera::WriteScript(out);
        KvBinaryReader back(out.Data(), out.Size(), "written.csp");
        std::vector<SimCamera::CameraBookmark> again;
        FzCheck(SimCamera::ReadScript(back, again) && back.AtEnd(), "a written script reads back whole");
        FzCheck(again.size() == read.size(), "a written script keeps its bookmarks");
        SimCamera::Bookmarks() = again;
        KvBinaryWriter outAgain;
        SimCamera::WriteScript(outAgain);
        FzCheck(outAgain.Bytes() == out.Bytes(), "a script writes back to the same bytes");
    }
    SimCamera::Bookmarks().clear();
    return 0;
}
