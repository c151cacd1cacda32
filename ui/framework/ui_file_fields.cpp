#include "ui/framework/ui_file_fields.h"

#include <string>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/strings/wide_string.h"

void KvReadUIWString(KvBinaryReader& in, KvWString& out) {
    out.Clear();
    const int32_t count = in.ReadI32();
    if (count < 1 || !in.CheckCount(static_cast<uint64_t>(count), 1, kUIMaxStringBytes)) {
        return;
    }
    const uint8_t* bytes = in.ReadView(static_cast<size_t>(count));
    // The packing stops at the first zero byte, whether the count took a terminator or not; a
    // text that ends at once is the same empty string as a count of 0.
    if (bytes[0] != 0) {
        const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        out.AssignChars(text.c_str());
    }
}

void KvWriteUIWString(KvBinaryWriter& out, const KvWString& text) {
    const KvString bytes = text.ToKvString();
    const auto count = static_cast<uint32_t>(bytes.Length());
    out.WriteI32(static_cast<int32_t>(count));
    out.WriteBytes(bytes.Chars(), count);
}
