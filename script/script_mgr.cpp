/*
 * Stores the compiled text and a started flag; loading or removing the script leaves that flag
 * alone, and only a reset lowers it.
 */
#include "script/script_mgr.h"

OruScriptMgr* gOruScriptMgr = nullptr;

OruScriptMgr::OruScriptMgr() = default;

OruScriptMgr::~OruScriptMgr() = default;

void OruScriptMgr::Reset(uint8_t quick) {
    KvManager::Reset(quick);
    mStarted = false;
}

void OruScriptMgr::LoadCompiledScript(const KvString& compiled) {
    mCompiled = compiled;
    mHasScript = true;
}

void OruScriptMgr::SetNoScript() {
    mCompiled = KvString("");
    mHasScript = false;
}

void OruScriptMgr::StartMissionScript() {
    mStarted = true;
}
