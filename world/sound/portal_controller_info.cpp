/*
 * Points the global at one shared default object, so it is usable before anything replaces it.
 */
#include "world/sound/portal_controller_info.h"

namespace {
KvDefaultPortalControllerInfo sDefaultPortalControllerInfo;
} // namespace

IKvPortalControllerInfo* gIKvPortalControllerInfo = &sDefaultPortalControllerInfo;

KvDefaultPortalControllerInfo& KvDefaultPortalControllerInfo::Instance() {
    return sDefaultPortalControllerInfo;
}
