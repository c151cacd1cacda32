// The head of a save game or journal, what the save and load screens list from any file in the
// save folder. A head that reads is written, read again and written again, and the two must
// match. Against the input it is symmetric except that a stored text keeps its buffer's capacity.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "state/saves/save_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    SaveGameHeader header;
    KvBinaryReader in(data, size, "fuzz save");
    if (!ReadSaveGameHeader(in, header)) {
        return 0;
    }
    KvBinaryWriter out;
    WriteSaveGameHeader(out, header);
    SaveGameHeader again;
    KvBinaryReader back(out.Data(), out.Size(), "written save");
    FzCheck(ReadSaveGameHeader(back, again) && back.AtEnd(), "a written head reads back whole");
    KvBinaryWriter outAgain;
    WriteSaveGameHeader(outAgain, again);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a head writes back to the same bytes");
    return 0;
}
