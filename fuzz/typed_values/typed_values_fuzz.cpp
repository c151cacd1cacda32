// The class factory on a stream of objects: u16 class id, then the body, as message parameters
// and network records travel. Each object read is written and read back to the same value (see
// fuzz_values.h for why not the same bytes).
#include "foundation/memory/object.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzObjectFactory factory;
    KvBinaryReader in(data, size, "fuzz input");
    while (in.Ok() && !in.AtEnd()) {
        KvObject* object = factory.Get().ReadObject(in);
        if (!object) {
            continue;
        }
        KvBinaryWriter out;
        factory.Get().WriteObject(object, out);
        KvBinaryReader back(out.Data(), out.Size(), "written object");
        KvObject* again = factory.Get().ReadObject(back);
        FzCheck(again && back.Ok() && back.AtEnd(), "a written object reads back whole");
        FzCheck(FzDescribeValue(again) == FzDescribeValue(object), "an object reads back to the same value");
        again->RemoveRef();
        object->RemoveRef();
    }
    return 0;
}
