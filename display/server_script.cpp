#include "display/oru_display_mgr.h"

#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "framework/options/directories.h"
#include "state/default_state_mgr.h"

namespace {

// Scripts live in the folder the state manager keeps for them, whatever folder the name had.
void MoveIntoScriptFolder(KvFileName& name) {
    const auto* folders =
        gIOruStateMgr ? dynamic_cast<const OruDirectories*>(gIOruStateMgr->GetDirectories()) : nullptr;
    if (folders && !folders->mScriptSaves.IsEmpty()) {
        name.SetDirectory(folders->mScriptSaves);
    }
}

} // namespace

bool OruDisplayMgr::LoadServerScript(KvFileName& name) {
    MoveIntoScriptFolder(name);
    if (!name.Exists()) {
        name.SetFileName(KvString("default.ass"));
    }
    KvFileData* files = GetFileData();
    return files && mServerScript.Load(files->RegisterPath(name));
}

bool OruDisplayMgr::SaveServerScript(KvFileName& name) {
    MoveIntoScriptFolder(name);
    KvFileData* files = GetFileData();
    return files && mServerScript.Save(files->RegisterPath(name));
}

void OruDisplayMgr::AnnounceServerScript(bool apply) {
    mServerScript.Advance(apply);
}
