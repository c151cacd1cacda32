/*
 * Backs the global sound pointer with one silent static object.
 */
#include "framework/interfaces/sound_mgr_interface.h"

namespace {
OruDefaultSoundMgr sDefaultSoundMgr;
} // namespace

IOruSoundMgr* gIOruSoundMgr = &sDefaultSoundMgr;

OruDefaultSoundMgr& OruDefaultSoundMgr::Instance() {
    return sDefaultSoundMgr;
}
