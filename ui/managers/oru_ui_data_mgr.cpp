#include "ui/managers/oru_ui_data_mgr.h"

OruUIDataMgr* gOruUIDataMgr = nullptr;

OruUIDataMgr::OruUIDataMgr() = default;

OruUIDataMgr::~OruUIDataMgr() = default;
