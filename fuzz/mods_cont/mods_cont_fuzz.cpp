// A mod's "ModsCont.txt", read when its container is made. The game never writes this file,
// so there is no round trip; the texts read must keep within their documented lengths.
#include "framework/mods/mod_container.h"
#include "fuzz/fuzz_game_folder.h"
#include "fuzz/fuzz_support.h"

namespace {

bool FzWithin(const KvString& text, uint32_t most) {
    return !text.IsAllocated() || text.Length() <= most;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzGameFolder();
    FzWriteScratch("game/mods/fuzzed/ModsCont.txt", data, size);
    KvModContainer mod(KvString("\\mods\\fuzzed"), KvString("fuzzed"), 2, false);
    FzCheck(FzWithin(mod.GetDisplayName(), 63) && FzWithin(mod.GetAuthor(), 63) &&
                FzWithin(mod.GetSupport(), 255) && FzWithin(mod.GetVersion(), 63) &&
                FzWithin(mod.GetMultiplayer(), 63),
            "description texts keep within their lengths");
    const int32_t mode = mod.GetMultiplayerMode();
    FzCheck(mode >= 0 && mode <= 2, "the multiplayer mode is 0, 1 or 2");
    return 0;
}
