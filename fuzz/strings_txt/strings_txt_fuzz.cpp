// "strings.txt" as the string manager loads it, with a few keys asked for afterwards. A file
// the game only reads: no round trip.
#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string path = FzWriteScratch("strings.txt", data, size);
    KvStrMgr mgr;
    mgr.Initialize();
    mgr.LoadText(path.c_str());
    KvWString out;
    for (const char* key : {"TITLE", "MENU_START", "", "HASH"}) {
        mgr.FindKey(out, key);
        mgr.HasKey(key);
    }
    return 0;
}
