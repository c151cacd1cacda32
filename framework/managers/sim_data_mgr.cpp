/*
 * Makes the manager's initialised flag follow the base class's result and clears the global when
 * the manager it names dies.
 */
#include "framework/managers/sim_data_mgr.h"

KvSimDataMgr* gKvSimDataMgr = nullptr;

KvSimDataMgr::KvSimDataMgr() = default;

KvSimDataMgr::~KvSimDataMgr() {
    if (gKvSimDataMgr == this) {
        gKvSimDataMgr = nullptr;
    }
}

int32_t KvSimDataMgr::Initialize() {
    const int32_t code = KvManager::Initialize();
    SetInitialized(code == 0);
    return code;
}
