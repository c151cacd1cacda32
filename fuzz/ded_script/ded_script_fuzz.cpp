// A dedicated-server script file. A script that loads is saved, loaded again and saved again, and
// the two files must match; it is then checked and advanced a few times with and without
// application, which must end (no message manager runs: the requests go nowhere). Against the input it is not
// symmetric: unknown elements and attributes, repeated attributes, blocks past the depth limit and the
// input's layout are not kept.
#include <string>

#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/path.h"
#include "state/ded_server_script.h"

namespace {

int32_t FzScriptRegister(KvFileData& files, const std::string& name) {
    return files.RegisterPath(KvFileName(PlatGamePath(FzScratchFolder() + "/" + name).c_str()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvFileData files;
    FzWriteScratch("in.ass", data, size);
    DedServerScript script;
    if (!script.Load(FzScriptRegister(files, "in.ass"))) {
        return 0;
    }
    FzCheck(script.Save(FzScriptRegister(files, "first.ass")), "a loaded script is saved");
    DedServerScript again;
    FzCheck(again.Load(FzScriptRegister(files, "first.ass")), "a saved script loads");
    FzCheck(again.Save(FzScriptRegister(files, "second.ass")), "a loaded script is saved again");
    FzCheck(FzReadScratch("first.ass") == FzReadScratch("second.ass"),
            "a script saves back to the same file");
    FzCheck(script.IsValid() == again.IsValid(), "validity survives the round trip");
    for (int i = 0; i < 6; ++i) {
        script.Advance(i % 2 == 0);
    }
    return 0;
}
