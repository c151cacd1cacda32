// The clock's saved state. The first four bytes are the millisecond counter at load time, the
// rest the state. A state that reads is written and read back to the same bytes, then runs a
// few frames.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "fuzz/fuzz_support.h"
#include "platform/time/time.h"

namespace {

uint64_t sFzNowMs = 0;

uint64_t FzNowNs(void*) {
    return sFzNowMs * 1000000ull;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 4) {
        return 0;
    }
    PlatTimeSource source{};
    source.nanoseconds = &FzNowNs;
    const PlatTimeSource previous = PlatSetTimeSource(source);
    sFzNowMs = static_cast<uint64_t>(data[0]) | static_cast<uint64_t>(data[1]) << 8 |
               static_cast<uint64_t>(data[2]) << 16 | static_cast<uint64_t>(data[3]) << 24;

    KvClock clock;
    KvBinaryReader in(data + 4, size - 4, "fuzz clock");
    clock.Read(in);
    if (in.Ok()) {
        KvBinaryWriter out;
        clock.Write(out);
        FzCheck(out.Size() == KvClock::kStateSize, "the clock state has its size");
        KvClock again;
        KvBinaryReader back(out.Data(), out.Size(), "written clock");
        again.Read(back);
        FzCheck(back.Ok() && back.AtEnd(), "a written clock state reads back whole");
        KvBinaryWriter outAgain;
        again.Write(outAgain);
        FzCheck(outAgain.Bytes() == out.Bytes(), "a clock state writes back to the same bytes");
    }
    for (int frame = 0; frame < 4; ++frame) {
        sFzNowMs += 40;
        clock.Update();
    }
    PlatSetTimeSource(previous);
    return 0;
}
