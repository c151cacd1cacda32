#include "display/display_mgr.h"

#include "platform/window/window.h"

OruDisplayMgr* gOruDisplayMgr = nullptr;

OruDisplayMgr::~OruDisplayMgr() = default;

OruInventoryModel* OruDisplayMgr::CreateInventoryModel(const KvString& fileName, uint8_t flag,
                                                       uint8_t option) {
    // Nothing is drawn yet, so the flag and the option choose nothing.
    (void)flag;
    (void)option;
    return mInventoryModels.Acquire(fileName);
}

int32_t OruDisplayMgr::Initialize(const char* title) {
    (void)mCreationArgument;
    if (!mWindow) {
        mWindow = std::make_unique<PlatWindow>(title);
    }
    return KvManager::Initialize();
}
