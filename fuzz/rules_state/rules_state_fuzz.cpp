// The rules manager's part of a saved game, read into a fresh manager. A state that reads is
// written, read into another manager and written again, and the two must match. Against the
// input itself the format is not symmetric: a triple-values layout whose third values are all
// zero is written in the plain layout, and the elapsed time is written from the clock.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "state/rules/rules_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    OruRulesMgr rules;
    KvBinaryReader in(data, size, "fuzz.sav");
    rules.Read(in);
    if (!in.Ok()) {
        return 0;
    }
    KvBinaryWriter out;
    rules.Write(out);
    OruRulesMgr again;
    KvBinaryReader back(out.Data(), out.Size(), "written.sav");
    again.Read(back);
    FzCheck(back.Ok() && back.AtEnd(), "a written state reads back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a rules state writes back to the same bytes");
    return 0;
}
