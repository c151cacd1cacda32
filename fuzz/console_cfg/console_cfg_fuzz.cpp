// A ".cfg" command file, as "exec" runs it from a mod or the player's folder. The input is the
// file "fuzz.cfg" in a folder of its own (the current folder while it runs), so a line that
// execs "fuzz.cfg" runs the input again: the nesting and the command budget must end that.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    static const bool entered = [] {
        const uint8_t other[] = "echo other\nFzInt += 1\nexec fuzz.cfg\n";
        FzWriteScratch("cfg/other.cfg", other, sizeof other - 1);
        std::filesystem::current_path(FzScratchFolder() + "/cfg");
        return true;
    }();
    (void)entered;
    FzWriteScratch("cfg/fuzz.cfg", data, size);
    KvConsole* console = FzFreshConsole();
    console->ExecuteFile("fuzz.cfg");
    KvConsole::Destroy();
    return 0;
}
