// "options.xml", loaded by fresh engine options (defaults of a fixed machine) from a folder of
// their own. Options that load are saved, loaded by other fresh options and saved again, and the
// two files must match. Against the input it is not symmetric: settings that are read but never
// written (ShowDeadBodies), unknown elements and the input's layout are not kept.
#include <memory>
#include <string>

#include "foundation/strings/string.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr KvMachineClass kFzMachine = {1200, 512ull * 1024 * 1024};

std::unique_ptr<OruOptions> FzFresh(const KvDirectories& directories) {
    auto options = std::make_unique<OruOptions>(kFzMachine);
    options->SetDirectories(&directories);
    return options;
}

// The folder in the engine's own form: backslashes.
KvString FzGameForm(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return KvString(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvDirectories directories;
    FzWriteScratch("options/options.xml", data, size);
    directories.SetRoot(FzGameForm(FzScratchFolder() + "/options"));
    auto loaded = FzFresh(directories);
    if (!loaded->Load()) {
        return 0;
    }
    FzCheck(loaded->Save(), "loaded options are saved");
    const std::string first = FzReadScratch("options/options.xml");
    auto again = FzFresh(directories);
    FzCheck(again->Load(), "saved options load");
    FzCheck(again->Save(), "loaded options are saved again");
    FzCheck(FzReadScratch("options/options.xml") == first, "options save back to the same file");
    return 0;
}
