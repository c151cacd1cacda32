// "strings.res" as the string manager loads it, then every text of every table asked for and
// formatted with arguments. The game only reads this file (the tools write it), so there is no
// round trip here.
#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "foundation/text/string_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string path = FzWriteScratch("strings.res", data, size);
    KvStrMgr mgr;
    mgr.Initialize();
    const int32_t tablesBefore = mgr.GetTableCount();
    const int32_t keysBefore = mgr.GetKeyCount();
    if (!mgr.LoadBinary(path.c_str())) {
        FzCheck(mgr.GetTableCount() == tablesBefore && mgr.GetKeyCount() == keysBefore,
                "a damaged file changes nothing");
    }
    const KvWString argument("arg");
    KvWString out;
    for (int32_t t = 0; t < mgr.GetTableCount(); ++t) {
        const KvStringTable* table = mgr.GetTable(t);
        if (!table) {
            continue;
        }
        const int32_t entries = table->GetEntryCount() < 64 ? table->GetEntryCount() : 64;
        for (int32_t e = 0; e <= entries; ++e) {
            const uint32_t id = (static_cast<uint32_t>(t) << 20) + static_cast<uint32_t>(e);
            mgr.GetString(out, id);
            mgr.FormatString(out, id, argument.Units(), nullptr, argument.Units());
        }
    }
    mgr.FindKey(out, "MENU_START");
    return 0;
}
