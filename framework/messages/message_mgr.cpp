/*
 * Holds the global manager pointer; a dying manager clears it only when it is the registered one.
 */
#include "framework/messages/message_mgr.h"

OruMessageMgr* gOruMessageMgr = nullptr;

OruMessageMgr::~OruMessageMgr() {
    if (gOruMessageMgr == this) {
        gOruMessageMgr = nullptr;
    }
}
