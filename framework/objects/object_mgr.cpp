/*
 * Defines the global manager pointer, null at start, and the manager's defaulted constructor and
 * destructor.
 */
#include "framework/objects/object_mgr.h"

OruObjectMgr* gOruObjectMgr = nullptr;

OruObjectMgr::OruObjectMgr() = default;

OruObjectMgr::~OruObjectMgr() = default;
