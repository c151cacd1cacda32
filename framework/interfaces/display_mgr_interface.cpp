#include "framework/interfaces/display_mgr_interface.h"

namespace {
OruDefaultDisplayMgr sDefaultDisplayMgr;
} // namespace

IOruDisplayMgr* gIOruDisplayMgr = &sDefaultDisplayMgr;

OruDefaultDisplayMgr& OruDefaultDisplayMgr::Instance() {
    return sDefaultDisplayMgr;
}
