#include "display/display_mgr.h"

#include "platform/window/window.h"

OruDisplayMgr* gOruDisplayMgr = nullptr;

void OruDisplayMgr::Create(int32_t creationArgument) {
    if (!gOruDisplayMgr) {
        gOruDisplayMgr = new OruDisplayMgr(creationArgument);
    }
}

OruDisplayMgr::OruDisplayMgr(int32_t creationArgument) : mCreationArgument(creationArgument) {
    if (gIOruDisplayMgr == &OruDefaultDisplayMgr::Instance()) {
        gIOruDisplayMgr = this;
    }
}

OruDisplayMgr::~OruDisplayMgr() {
    if (gOruDisplayMgr == this) {
        gOruDisplayMgr = nullptr;
    }
    if (gIOruDisplayMgr == this) {
        gIOruDisplayMgr = &OruDefaultDisplayMgr::Instance();
    }
}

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
