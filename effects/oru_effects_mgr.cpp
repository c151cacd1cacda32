#include "effects/oru_effects_mgr.h"

OruEffectsMgr* gOruEffectsMgr = nullptr;

OruEffectsMgr::OruEffectsMgr() = default;

OruEffectsMgr::~OruEffectsMgr() = default;
