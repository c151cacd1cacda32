// A campaign state as a ".csf" file holds it (first byte even: with its header) or as a save game
// carries it (odd: without). The walk that only checks must agree with the read. What reads is
// written, read into a fresh state and written again, and the two writings must match. Against
// the input it is not symmetric: a place's marker other than -1 is written as 0, an actor file
// name keeps its file-name part, lower-cased, a campaign path under "\mods\" is re-rooted, and a
// stored text keeps the capacity of its buffer.
#include "data/files/campaign_state_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    const bool withHeader = (data[0] & 1) == 0;
    KvBinaryReader check(data + 1, size - 1, "fuzz campaign state");
    const bool checked = CampaignStateFile::CheckBin(check, withHeader);

    CampaignStateFile state;
    state.mInstallRoot = KvString("\\fuzz\\root");
    KvBinaryReader in(data + 1, size - 1, "fuzz campaign state");
    const bool read = state.ReadBin(in, withHeader);
    FzCheck(read == checked, "the check and the read agree");
    FzCheck(read == in.Ok(), "a refused state fails its reader");
    if (!read) {
        return 0;
    }
    KvBinaryWriter out;
    state.WriteBin(out, withHeader);
    CampaignStateFile again;
    again.mInstallRoot = state.mInstallRoot;
    KvBinaryReader back(out.Data(), out.Size(), "written campaign state");
    FzCheck(again.ReadBin(back, withHeader) && back.AtEnd(), "a written state reads back whole");
    KvBinaryWriter outAgain;
    again.WriteBin(outAgain, withHeader);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a state writes back to the same bytes");
    return 0;
}
