// Console lines as a player types them or a script action runs them: the input split at line
// feeds, each piece one line (restricted when its first byte is odd), on one console so that
// aliases defined early run later. Whatever the lines, each must finish within the command
// budget.
#include <string>

#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvConsole* console = FzFreshConsole();
    const std::string text(FzText(data, size));
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const bool restricted = !line.empty() && (static_cast<unsigned char>(line[0]) & 1) != 0;
        // The line stops at an embedded zero byte, as a C string does.
        console->ExecuteText(restricted, line.c_str());
        start = end + 1;
    }
    for (int32_t i = 0; i < console->GetHistoryCount(); ++i) {
        FzCheck(console->GetHistoryLine(i) != nullptr, "every kept history line is there");
    }
    KvConsole::Destroy();
    return 0;
}
