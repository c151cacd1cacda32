#include "game/game_main.h"

#include <unistd.h>

#include <string>

#include "display/display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/maths/maths.h"
#include "foundation/memory/typed_values.h"
#include "foundation/system/system_info.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "game/frame_pacer.h"
#include "game/oru_game_mgr.h"
#include "game/startup_words.h"
#include "platform/system/system_info.h"
#include "platform/window/window.h"
#include "ui/ui_mgr.h"

const char* const kGameTitle = "Tessaryne";

namespace {

// The executable's own cursor.
constexpr uint32_t kGameCursorResource = 110;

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

int32_t RegisterGameWindowClass(void* instance, bool dedicatedServer) {
    (void)instance;
    PlatWindowClass windowClass;
    windowClass.mName = kGameTitle;
    windowClass.mProc = GameWindowProc;
    windowClass.mRedrawOnResize = true;
    windowClass.mIconName = kGameTitle;
    windowClass.mCursor =
        dedicatedServer ? PlatCursorRef{true, 0} : PlatCursorRef{false, kGameCursorResource};
    return PlatRegisterWindowClass(windowClass) ? 0 : -1;
}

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

intptr_t GameWindowProc(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l) {
    bool running = gOruGameMgr && gOruGameMgr->IsRunning();
    if (gOruUIMgr && running) {
        gOruUIMgr->HandleWindowMessage(0, 0, window, message, w, l);
    }
    switch (message) {
    case kPlatMsg_Destroy:
        PlatPostQuitMessage(0);
        return 0;
    case kPlatMsg_SetFocus:
    case kPlatMsg_KillFocus:
        if (running) {
            SendWindowGameMessage(kMsgID_WindowFocus, KvBool::CreateWith(message == kPlatMsg_SetFocus));
        }
        return 0;
    case kPlatMsg_ActivateApp:
        if (running) {
            SendWindowGameMessage(kMsgID_AppActive, KvBool::CreateWith(w != 0));
        }
        return 0;
    case kPlatMsg_Char:
        if (running) {
            SendWindowGameMessage(kMsgID_CharTyped, KvChar::CreateWith(static_cast<int8_t>(w & 0xFF)));
        }
        return 0;
    default:
        return PlatDefWindowProc(window, message, w, l);
    }
}

int32_t GameMain(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand) {
    KvStartupWords words = ScanStartupWords(commandLine);
    if (words.mMemDump) {
        InitMemoryDumpFlag();
        SetMemoryDumpFlag(true);
        // In the folder the program was started from, before it moves.
        InitMemoryLog();
    }
    bool dedicatedServer = words.mDedicatedServer;
    KvMemoryLog("Main: Memory at start");
    MakeExecutableFolderCurrent();
    if (int32_t code = PreInitialize()) {
        return code;
    }
    KvMemoryLog("Main: Initial Corvane setup");
    if (int32_t code = RegisterGameWindowClass(instance, dedicatedServer)) {
        return code;
    }
    KvMemoryLog("Main: Window class");

    OruGameMgr* game = OruGameMgr::Create();
    if (int32_t code = game->Initialize(13, 0x01010000, 0x01010000, kGameTitle, 0, instance, previousInstance,
                                        commandLine, showCommand)) {
        return code;
    }
    KvMemoryLog("Main: Game initialized");
    game->Setup();
    KvMemoryLog("Main: Game setup");
    if (gOruDisplayMgr) {
        PlatSetForegroundWindow(gOruDisplayMgr->GetWindowHandle());
    }
    PlatSetCursor(PlatCursorRef{false, kGameCursorResource});
    game->Start();
    KvMemoryLog("Main: Game started");

    KvFramePacer pacer;
    while (game->IsRunning()) {
        game->Update();
        PlatWindowMessage message;
        while (PlatPeekMessage(&message)) {
            PlatDispatchMessage(message);
            if (message.mMessage == kPlatMsg_Quit) {
                KvGameMessage* quit = KvGameMessage::Create(kMsgID_QuitGame);
                quit->AddBool(true);
                KvPostToLocalPlayer(quit);
                // The loop ends whether or not a handler of 151 is there to stop the game.
                game->Stop();
                break;
            }
        }
        if (dedicatedServer) {
            pacer.EndFrame();
        }
    }

    game->Shutdown();
    KvMemoryLog("Main: Game shutdown");
    game->RemoveRef();
    KvMemoryLog("Main: Game released");
    PostShutdown();
    KvMemoryLog("Main: Leaving main");
    return 0;
}
