#include "effects/oru_effects_mgr.h"

OruEffectsMgr* gOruEffectsMgr = nullptr;

void OruEffectsMgr::Create() {
    if (!gOruEffectsMgr) {
        gOruEffectsMgr = new OruEffectsMgr();
    }
}

OruEffectsMgr::~OruEffectsMgr() {
    if (gOruEffectsMgr == this) {
        gOruEffectsMgr = nullptr;
    }
}
