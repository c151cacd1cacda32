#include "game/game_main.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "display/oru_display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/maths/maths.h"
#include "foundation/memory/typed_values.h"
#include "foundation/system/system_info.h"
#include "framework/managers/input_device.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "game/frame_pacer.h"
#include "game/oru_game_mgr.h"
#include "game/scripted_input.h"
#include "game/startup_words.h"
#include "platform/graphics/gl_context.h"
#include "platform/system/system_info.h"
#include "platform/window/window.h"
#include "state/command_line.h"
#include "ui/managers/oru_ui_mgr.h"

const char* const kGameTitle = "Tessaryne";

namespace {

void SendWindowGameMessage(uint16_t id, KvObject* value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddParam(value);
    KvPostToLocalPlayer(message);
}

void MakeExecutableFolderCurrent() {
    std::string path = PlatGetExecutablePath();
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) {
        return;
    }
    // A failure leaves the folder the program was started from.
    if (chdir(cut == 0 ? "/" : path.substr(0, cut).c_str()) != 0) {
        return;
    }
}

} // namespace

int32_t PreInitialize() {
    CreateLogStream();
    GetLogStream()->OpenFile("Game.log");
    InitFastSqrtTables();
    KvSystemInfo::GetInstance().LogConfiguration();
    return 0;
}

int32_t PostShutdown() {
    DestroyLogStream();
    return 0;
}

bool HandleGameEvent(const PlatEvent& event) {
    bool running = gOruGameMgr && gOruGameMgr->IsRunning();
    if (gOruUIMgr && running) {
        gOruUIMgr->HandleWindowEvent(event);
    }
    if (gOruDisplayMgr) {
        gOruDisplayMgr->HandleWindowMessage(event);
    }
    switch (event.mKind) {
    case PlatEventKind::Quit: {
        KvGameMessage* quit = KvGameMessage::Create(kMsgID_QuitGame);
        quit->AddBool(true);
        KvPostToLocalPlayer(quit);
        if (gOruGameMgr) {
            gOruGameMgr->Stop();
        }
        return false;
    }
    case PlatEventKind::FocusGained:
    case PlatEventKind::FocusLost:
        if (running) {
            SendWindowGameMessage(kMsgID_WindowFocus,
                                  KvBool::CreateWith(event.mKind == PlatEventKind::FocusGained));
        }
        break;
    case PlatEventKind::AppActive:
        if (running) {
            SendWindowGameMessage(kMsgID_AppActive, KvBool::CreateWith(event.mActive));
        }
        break;
    case PlatEventKind::Char:
        if (running) {
            // The game's text is 8-bit: the low byte of the character, as it always was.
            SendWindowGameMessage(kMsgID_CharTyped,
                                  KvChar::CreateWith(static_cast<int8_t>(event.mCharacter & 0xFF)));
        }
        break;
    case PlatEventKind::Exposed:
    case PlatEventKind::Resized:
        // The renderer's alone.
        break;
    case PlatEventKind::KeyDown:
    case PlatEventKind::KeyUp:
        // The screens' alone; the input devices saw the key themselves.
        break;
    }
    return true;
}

bool PumpGameEvents() {
    PlatEvent event;
    while (PlatPollEvent(&event)) {
        if (!HandleGameEvent(event)) {
            return false;
        }
    }
    return true;
}

int32_t GameMain(int argc, char** argv) {
    const std::string joined = OruJoinCommandLine(argc, argv);
    const char* commandLine = joined.c_str();
    // The line keeps the password; the process list no longer shows it.
    OruHideCommandLinePassword(argc, argv);
    KvStartupWords words = ScanStartupWords(commandLine);
    if (words.mMemDump) {
        InitMemoryDumpFlag();
        SetMemoryDumpFlag(true);
        // In the folder the program was started from, before it moves.
        InitMemoryLog();
    }
    bool dedicatedServer = words.mDedicatedServer;
    KvMemoryLog("Main: Memory at start");
    // Named from the folder the program was started in, read once the log is open.
    std::string controls;
    if (const char* path = std::getenv(OruScriptedInput::kPathVariable); path && *path) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        controls = error ? std::string(path) : absolute.string();
    }
    MakeExecutableFolderCurrent();
    if (int32_t code = PreInitialize()) {
        return code;
    }
    KvMemoryLog("Main: Initial Corvane setup");
    // Nothing to register for a window here; the step keeps its place in the memory log.
    KvMemoryLog("Main: Window class");

    OruGameMgr* game = OruGameMgr::Create();
    if (int32_t code = game->Initialize(13, 0x01010000, 0x01010000, kGameTitle, 0, commandLine)) {
        return code;
    }
    KvMemoryLog("Main: Game initialized");
    // The file's controls stand in for the keyboard and mouse, which stay open for the shut-down.
    OruScriptedInput scripted;
    IKvInput* const devices = gKvInput;
    if (!controls.empty() && scripted.LoadFile(controls)) {
        gKvInput = &scripted;
    }
    game->Setup();
    KvMemoryLog("Main: Game setup");
    if (gOruDisplayMgr && gOruDisplayMgr->GetWindow()) {
        gOruDisplayMgr->GetWindow()->BringToFront();
    }
    PlatSetCursor(PlatCursor::Game);
    game->Start();
    KvMemoryLog("Main: Game started");

    // A game nobody can watch (a dedicated server, or a client with no display to draw on)
    // keeps the server's pace instead of spinning a core.
    const bool paced = dedicatedServer || !PlatGLContext::ProcessHasDisplay();
    KvFramePacer pacer;
    while (game->IsRunning()) {
        game->Update();
        PumpGameEvents();
        if (paced) {
            pacer.EndFrame();
        }
    }

    if (gKvInput == &scripted) {
        gKvInput = devices;
    }
    game->Shutdown();
    KvMemoryLog("Main: Game shutdown");
    game->RemoveRef();
    KvMemoryLog("Main: Game released");
    PostShutdown();
    KvMemoryLog("Main: Leaving main");
    return 0;
}
