#include "display/display_mgr.h"

#include "platform/window/window.h"

OruDisplayMgr* gOruDisplayMgr = nullptr;

OruDisplayMgr::~OruDisplayMgr() = default;

int32_t OruDisplayMgr::Initialize(const char* title) {
    (void)mCreationArgument;
    if (!mWindow) {
        mWindow = std::make_unique<PlatWindow>(title);
    }
    return KvManager::Initialize();
}
