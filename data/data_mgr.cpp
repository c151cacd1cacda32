#include "data/data_mgr.h"

OruDataMgr* gOruDataMgr = nullptr;

OruDataMgr::OruDataMgr() = default;

OruDataMgr::~OruDataMgr() = default;
