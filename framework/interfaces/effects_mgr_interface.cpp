/*
 * Gives callers a working effects manager from start-up, whose operations are the interface's
 * defaults.
 */
#include "framework/interfaces/effects_mgr_interface.h"

namespace {
OruDefaultEffectsMgr sDefaultEffectsMgr;
} // namespace

IOruEffectsMgr* gIOruEffectsMgr = &sDefaultEffectsMgr;

OruDefaultEffectsMgr& OruDefaultEffectsMgr::Instance() {
    return sDefaultEffectsMgr;
}
