/*
 * Implements the interface's console commands and makes them known to the console. Each handler
 * has the console's callback signature, changes one piece of shared state (the options, the root
 * container, the renderer or the tree switches) or posts messages, and returns 1 even when there
 * was nothing to change. The command objects are built on the first call of the registration
 * function, which then has an existing console rebuild its maps.
 */
#include "ui/managers/ui_console_commands.h"

#include <cstdlib>

#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "render/renderer/renderer.h"
#include "scene/world/world_scene.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "ui/framework/root_container.h"

namespace {

// Sets one of the options' display flags; nothing without options.
uint8_t UISetOption(uint8_t OruOptions::*flag, uint8_t value) {
    // The state manager must exist when a command runs; only its options may be absent. The member
    // pointer lets one function serve all the hide and show commands.
    if (OruOptions* options = gIOruStateMgr->GetOruOptions()) {
        options->*flag = value;
    }
    return 1;
}

// The player position is governed by mDisplayFlag2 and the renderer counters by mDisplayFlag1; the
// field names do not tell which is which.
uint8_t UIHidePlayerPosition(KvConsoleVariable*, int32_t, const char**) {
    return UISetOption(&OruOptions::mDisplayFlag2, 0);
}
uint8_t UIShowPlayerPosition(KvConsoleVariable*, int32_t, const char**) {
    return UISetOption(&OruOptions::mDisplayFlag2, 1);
}
uint8_t UIHideGameCounters(KvConsoleVariable*, int32_t, const char**) {
    return UISetOption(&OruOptions::mManagerTimingFlag, 0);
}
uint8_t UIShowGameCounters(KvConsoleVariable*, int32_t, const char**) {
    return UISetOption(&OruOptions::mManagerTimingFlag, 1);
}
uint8_t UIHideFrameCounter(KvConsoleVariable*, int32_t, const char**) {
    return UISetOption(&OruOptions::mShowFrameRate, 0);
}
uint8_t UIShowFrameCounter(KvConsoleVariable*, int32_t, const char**) {
    return UISetOption(&OruOptions::mShowFrameRate, 1);
}
uint8_t UIHideRendererCounters(KvConsoleVariable*, int32_t, const char**) {
    return UISetOption(&OruOptions::mDisplayFlag1, 0);
}
uint8_t UIShowRendererCounters(KvConsoleVariable*, int32_t, const char**) {
    return UISetOption(&OruOptions::mDisplayFlag1, 1);
}

// The quit request first, so whoever keeps something open hears it before the game stops.
uint8_t UIQuit(KvConsoleVariable*, int32_t, const char**) {
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
    KvGameMessage* stop = KvGameMessage::Create(kMsgID_QuitGame);
    stop->AddBool(true);
    KvPostToLocalPlayer(stop);
    return 1;
}

// While off, the whole interface neither updates nor draws.
uint8_t UIToggleUI(KvConsoleVariable*, int32_t, const char**) {
    // Before the root container exists the command does nothing.
    if (gKvRootContainer) {
        gKvRootContainer->SetEnabled(!gKvRootContainer->IsEnabled());
    }
    return 1;
}

// A text that is no number sets 0.
uint8_t UISetGamma(KvConsoleVariable*, int32_t count, const char** args) {
    // The value is read from args[1], so at least two entries are needed; without it the gamma
    // stays as it is.
    if (count < 2 || !args[1]) {
        return 1;
    }
    // Parsing stops at the first character that does not fit, so "1.5x" gives 1.5.
    const float gamma = std::strtof(args[1], nullptr);
    if (gKvRenderer) {
        gKvRenderer->SetGamma(gamma);
    }
    return 1;
}

uint8_t UIToggleMoveTrees(KvConsoleVariable*, int32_t, const char**) {
    // Each switch flips from its own value, so two that differ trade places: trunks 1 and branches
    // 0 become 0 and 1.
    gKvTreeSwitches.mMoveTrunks = gKvTreeSwitches.mMoveTrunks ? 0 : 1;
    gKvTreeSwitches.mMoveBranches = gKvTreeSwitches.mMoveBranches ? 0 : 1;
    return 1;
}

uint8_t UIToggleTreeInterleave(KvConsoleVariable*, int32_t, const char**) {
    // Any nonzero value becomes 0, and 0 becomes 1.
    gKvTreeSwitches.mInterleave = gKvTreeSwitches.mInterleave ? 0 : 1;
    return 1;
}

} // namespace

void OruRegisterUIConsoleCommands() {
    // Made on the first call rather than at static start-up, so that linking the interface's
    // library is enough to have them; a console made before they were has to learn of them.
    static bool registered = false;
    // Static objects are built only once in any case; returning here also spares the console
    // another rebuild on later calls.
    if (registered) {
        return;
    }
    registered = true;
    // Static, so that the command objects outlive this call and can still be run when their names
    // are typed later.
    static KvConsoleCommand hidePosition("HidePlayerPosition", UIHidePlayerPosition, 0, false);
    static KvConsoleCommand showPosition("ShowPlayerPosition", UIShowPlayerPosition, 0, false);
    static KvConsoleCommand hideGame("HideGameCounters", UIHideGameCounters, 0, false);
    static KvConsoleCommand showGame("ShowGameCounters", UIShowGameCounters, 0, false);
    static KvConsoleCommand hideFrame("HideFrameCounter", UIHideFrameCounter, 0, false);
    static KvConsoleCommand showFrame("ShowFrameCounter", UIShowFrameCounter, 0, false);
    static KvConsoleCommand hideRenderer("HideRendererCounters", UIHideRendererCounters, 0, false);
    static KvConsoleCommand showRenderer("ShowRendererCounters", UIShowRendererCounters, 0, false);
    static KvConsoleCommand quit("Quit", UIQuit, 0, false);
    static KvConsoleCommand toggleUI("ToggleUI", UIToggleUI, 0, false);
    static KvConsoleCommand setGamma("SetGama", UISetGamma, 0, false);
    static KvConsoleCommand moveTrees("ToggleMoveTrees", UIToggleMoveTrees, 0, false);
    static KvConsoleCommand interleave("ToggleUseTreeInterleave", UIToggleTreeInterleave, 0, false);
    // Must follow the last command above, or the rebuilt maps would lack those made after it. With
    // no console yet there is nothing to rebuild.
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}
