/*
 * Holds the script manager that runs nothing, where the global pointer starts.
 */
#include "framework/interfaces/script_mgr_interface.h"

namespace {
OruDefaultScriptMgr sDefaultScriptMgr;
} // namespace

IOruScriptMgr* gIOruScriptMgr = &sDefaultScriptMgr;

OruDefaultScriptMgr& OruDefaultScriptMgr::Instance() {
    return sDefaultScriptMgr;
}
