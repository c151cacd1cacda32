// The stored forms of KvString and KvWString, one after the other in the same stream, as the
// records that hold them store them. Each value read is written and read back to the same value.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvBinaryReader in(data, size, "fuzz input");
    while (in.Ok() && !in.AtEnd()) {
        KvString text;
        ReadKvString(in, text);
        if (in.Ok()) {
            KvBinaryWriter out;
            WriteKvString(out, text);
            KvBinaryReader back(out.Data(), out.Size(), "written KvString");
            KvString again;
            ReadKvString(back, again);
            FzCheck(back.Ok() && back.AtEnd(), "a written KvString reads back whole");
            FzCheck(again.IsAllocated() == text.IsAllocated(), "a KvString keeps being allocated");
            FzCheck(!text.IsAllocated() || again == text, "a KvString reads back to the same text");
        }
        KvWString wide;
        if (!ReadKvWString(in, wide)) {
            break;
        }
        // Not symmetric from the input: a unit above 128 is stored as two bytes high first, and
        // a high byte of 128 or less reads back as a unit of its own. What the writer makes of
        // a read string must read and write back to the same bytes.
        KvBinaryWriter out;
        WriteKvWString(out, wide);
        KvBinaryReader back(out.Data(), out.Size(), "written KvWString");
        KvWString again;
        FzCheck(ReadKvWString(back, again) && back.AtEnd(), "a written KvWString reads back whole");
        KvBinaryWriter outAgain;
        WriteKvWString(outAgain, again);
        FzCheck(outAgain.Bytes() == out.Bytes(), "a KvWString writes back to the same bytes");
    }
    return 0;
}
