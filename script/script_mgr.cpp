#include "script/script_mgr.h"

OruScriptMgr* gOruScriptMgr = nullptr;

OruScriptMgr::OruScriptMgr() = default;

OruScriptMgr::~OruScriptMgr() = default;
