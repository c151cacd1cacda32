// The start-up command line, parsed into a fresh set of options. The game only reads it: no
// round trip. A parse that stopped must still leave every name readable (the sanitizers
// watch the reads).
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "state/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string text(FzText(data, size));
    OruCommandLine line;
    line.Parse(text.c_str());
    for (const KvString* name :
         {static_cast<const KvString*>(&line.GetMissionFileName()),
          static_cast<const KvString*>(&line.GetTOEFileName()), &line.GetClientAddress(),
          static_cast<const KvString*>(&line.GetReplayFileName()),
          static_cast<const KvString*>(&line.GetModsSettingFileName()),
          static_cast<const KvString*>(&line.GetServerScriptFileName()), &line.GetPassword()}) {
        if (name->IsAllocated()) {
            FzCheck(std::strlen(name->Chars()) < size + 1024, "every name read is one terminated text");
        }
    }
    return 0;
}
