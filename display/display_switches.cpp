#include "display/display_switches.h"

#include <cstdlib>

#include "framework/console/console.h"
#include "framework/console/console_command.h"

KvDisplaySwitches gKvDisplaySwitches;
const KvString kKvRefugeeActorName("Refugee");

namespace {

void Flip(uint8_t& value) {
    value = value ? 0 : 1;
}

uint8_t ConsoleHideCorpse(KvConsoleVariable* /*variable*/, int32_t /*argc*/, const char** /*argv*/) {
    Flip(gKvDisplaySwitches.mCorpseLabels);
    return 1;
}

// A distance turns the labels on with that range, and one that is no number gives a range of 0;
// without one the labels flip and the range stays.
uint8_t ConsoleNames(KvConsoleVariable* /*variable*/, int32_t argc, const char** argv) {
    if (argc < 2 || !argv[1]) {
        Flip(gKvDisplaySwitches.mDebugNames);
        return 1;
    }
    const float distance = std::strtof(argv[1], nullptr);
    gKvDisplaySwitches.mDebugNames = 1;
    gKvDisplaySwitches.mLabelRangeSquared = distance * distance;
    return 1;
}

uint8_t ConsoleEvilTwin(KvConsoleVariable* /*variable*/, int32_t /*argc*/, const char** /*argv*/) {
    gKvDisplaySwitches.mEvilTwin = 1;
    return 1;
}

uint8_t ConsoleRange(KvConsoleVariable* /*variable*/, int32_t /*argc*/, const char** /*argv*/) {
    Flip(gKvDisplaySwitches.mRangeReadout);
    return 1;
}

uint8_t ConsoleShowTextureProps(KvConsoleVariable* /*variable*/, int32_t /*argc*/, const char** /*argv*/) {
    Flip(gKvDisplaySwitches.mTextureReadout);
    return 1;
}

uint8_t ConsoleToggleReticule(KvConsoleVariable* /*variable*/, int32_t /*argc*/, const char** /*argv*/) {
    Flip(gKvDisplaySwitches.mReticle);
    return 1;
}

} // namespace

void KvRegisterDisplayCommands() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    static KvConsoleCommand hideCorpse("hidecorpse", ConsoleHideCorpse, 0, false);
    static KvConsoleCommand names("names", ConsoleNames, 0, false);
    static KvConsoleCommand evilTwin("eviltwin", ConsoleEvilTwin, 0, false);
    static KvConsoleCommand range("range", ConsoleRange, 0, false);
    static KvConsoleCommand textureProps("showtextureprops", ConsoleShowTextureProps, 0, false);
    static KvConsoleCommand reticle("togglereticule", ConsoleToggleReticule, 0, false);
    // A console made before these were has to learn of them.
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}
