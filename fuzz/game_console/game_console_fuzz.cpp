// Console lines typed into a running dedicated server (its real managers, fresh for each
// input): every command the managers register is there, the game's save and journal commands
// and the simulation's among them, which the console target alone does not link. The input is
// split at line feeds, each piece one line (restricted when its first byte is odd), one frame
// after each, at most 16 lines. Each line must finish within the console's command budget; the
// files a command writes stay inside the game's folder, which goes with the game.
#include <string>

#include "framework/console/console.h"
#include "fuzz/fuzz_game.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int kFzConsoleMaxLines = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzGame game;
    KvConsole* console = KvConsole::Get();
    if (!game.IsStarted() || !console) {
        return 0;
    }
    const std::string text(FzText(data, size));
    size_t start = 0;
    for (int lines = 0; lines < kFzConsoleMaxLines && start <= text.size(); ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const bool restricted = !line.empty() && (static_cast<unsigned char>(line[0]) & 1) != 0;
        console->ExecuteText(restricted, line.c_str());
        game.Frame();
        start = end + 1;
    }
    return 0;
}
