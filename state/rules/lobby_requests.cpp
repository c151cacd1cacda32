#include "state/rules/rules_mgr.h"

int32_t OruRulesMgr::RegisterLobbyHandlers() {
    return 0;
}
