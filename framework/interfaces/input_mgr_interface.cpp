/*
 * Holds the input manager that does nothing, where the global pointer starts.
 */
#include "framework/interfaces/input_mgr_interface.h"

namespace {
OruDefaultInputMgr sDefaultInputMgr;
} // namespace

IOruInputMgr* gIOruInputMgr = &sDefaultInputMgr;

OruDefaultInputMgr& OruDefaultInputMgr::Instance() {
    return sDefaultInputMgr;
}
