// The script manager's part of a saved game, read into a fresh manager. What reads whole is
// written, read again and written again: the two writings must be the same bytes. The first
// writing may differ from the input, since a block's pending-run count is taken from the queued
// runs rather than from its saved word. A section that fails leaves the manager as it was.
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "script/oru_script_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    OruScriptMgr script;
    KvBinaryReader in(data, size, "fuzz");
    script.Read(in);
    if (!in.Ok()) {
        FzCheck(script.GetBlocks().GetCount() == 0 && script.GetQueuedCount() == 0,
                "a damaged section takes nothing");
        return 0;
    }
    KvBinaryWriter first;
    script.Write(first);
    OruScriptMgr again;
    KvBinaryReader back(first.Bytes().data(), first.Bytes().size(), "written back");
    again.Read(back);
    FzCheck(back.Ok(), "a written section reads");
    KvBinaryWriter second;
    again.Write(second);
    FzCheck(first.Bytes() == second.Bytes(), "the section survives the round trip");
    // The restored queue runs and ends.
    again.RunQueue();
    again.Reset();
    return 0;
}
