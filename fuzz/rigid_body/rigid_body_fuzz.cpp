// A rigid body's stored form, read into a fresh body. A body that reads is written, read into
// another fresh body and written again, and the two must match. Against the input it is not
// symmetric: the next state is neither written nor read.
#include "foundation/maths/rigid_body.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvRigidBody body;
    KvBinaryReader in(data, size, "fuzz body");
    if (!body.Read(in)) {
        return 0;
    }
    KvBinaryWriter out;
    body.Write(out);
    KvRigidBody again;
    KvBinaryReader back(out.Data(), out.Size(), "written body");
    FzCheck(again.Read(back) && back.AtEnd(), "a written body reads back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a body writes back to the same bytes");
    return 0;
}
