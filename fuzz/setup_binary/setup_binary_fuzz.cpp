// A mission's setup data as it travels between machines: the first byte chooses the whole compact
// block or the zone section alone. What reads is written, read into a fresh setup and written
// again, and the two must match. Against the input it is symmetric except that a stored text
// keeps the capacity of the entry's buffer.
#include <memory>

#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

void FzWriteSetup(const SetupFile& setup, bool zonesOnly, KvBinaryWriter& out) {
    if (zonesOnly) {
        setup.WriteZoneSection(out);
        FzCheck(out.Size() == setup.GetZoneSectionSize(), "the zone section's size is what it writes");
    } else {
        setup.WriteBinary(out);
        FzCheck(out.Size() == setup.GetBinarySize(), "the block's size is what it writes");
    }
}

bool FzReadSetup(SetupFile& setup, bool zonesOnly, KvBinaryReader& in) {
    return zonesOnly ? setup.ReadZoneSection(in) : setup.ReadBinary(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    const bool zonesOnly = (data[0] & 1) != 0;
    auto setup = std::make_unique<SetupFile>();
    KvBinaryReader in(data + 1, size - 1, "fuzz mission stream");
    if (!FzReadSetup(*setup, zonesOnly, in)) {
        FzCheck(!in.Ok(), "a refused block fails its reader");
        return 0;
    }
    FzCheck(in.Ok(), "a block that reads leaves its reader sound");
    KvBinaryWriter out;
    FzWriteSetup(*setup, zonesOnly, out);
    auto again = std::make_unique<SetupFile>();
    KvBinaryReader back(out.Data(), out.Size(), "written mission stream");
    FzCheck(FzReadSetup(*again, zonesOnly, back) && back.AtEnd(), "a written block reads back whole");
    KvBinaryWriter outAgain;
    FzWriteSetup(*again, zonesOnly, outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a block writes back to the same bytes");
    return 0;
}
