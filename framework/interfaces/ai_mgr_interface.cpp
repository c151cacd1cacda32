/*
 * Starts the global AI manager pointer at the shared do-nothing default.
 */
#include "framework/interfaces/ai_mgr_interface.h"

namespace {
OruDefaultAIMgr sDefaultAIMgr;
} // namespace

IOruAIMgr* gIOruAIMgr = &sDefaultAIMgr;

OruDefaultAIMgr& OruDefaultAIMgr::Instance() {
    return sDefaultAIMgr;
}
