#include "ai/oru_ai_mgr.h"

OruAIMgr* gOruAIMgr = nullptr;

OruAIMgr::OruAIMgr() = default;

OruAIMgr::~OruAIMgr() = default;
