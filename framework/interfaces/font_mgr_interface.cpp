#include "framework/interfaces/font_mgr_interface.h"

IKvFontMgr* gIKvFontMgr = &KvDefaultFontMgr::Instance();

KvDefaultFontMgr& KvDefaultFontMgr::Instance() {
    static KvDefaultFontMgr fontMgr;
    return fontMgr;
}
