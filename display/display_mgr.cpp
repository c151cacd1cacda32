#include "display/display_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "platform/window/window.h"

OruDisplayMgr* gOruDisplayMgr = nullptr;

OruDisplayMgr::~OruDisplayMgr() {
    if (mWindow) {
        PlatDestroyWindow(mWindow);
        // Closing the window asks the loop to quit; a window going at shut-down asks nothing.
        PlatClearMessageQueue();
    }
}

int32_t OruDisplayMgr::Initialize(const char* title) {
    (void)mCreationArgument;
    if (!mWindow) {
        mWindow = PlatCreateWindow(title, title);
        if (!mWindow) {
            KvLog("OruDisplayMgr::Initialize: could not create the game window");
            return 1;
        }
    }
    return KvManager::Initialize();
}
