#include "display/oru_display_mgr.h"

#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "framework/options/directories.h"
#include "state/default_state_mgr.h"

namespace {

// Scripts live in the folder the state manager keeps for them, whatever folder the name had.
void MoveIntoScriptFolder(KvFileName& name) {
    const KvString folder = OruDisplayMgr::GetScriptFolder();
    if (!folder.IsEmpty()) {
        name.SetDirectory(folder);
    }
}

} // namespace

KvString OruDisplayMgr::GetScriptFolder() {
    const auto* folders = dynamic_cast<const OruDirectories*>(gIOruStateMgr->GetDirectories());
    return folders ? folders->mScriptSaves : KvString("");
}

bool OruDisplayMgr::LoadServerScript(KvFileName& name) {
    MoveIntoScriptFolder(name);
    if (!name.Exists()) {
        name.SetFileName(KvString("default.ass"));
    }
    KvFileData* files = GetFileData();
    if (!files) {
        return false;
    }
    const int32_t id = files->RegisterPath(name);
    // Read once aside first: a load empties the script before it parses.
    DedServerScript trial;
    if (!trial.Load(id)) {
        return false;
    }
    return mServerScript.Load(id);
}

bool OruDisplayMgr::SaveServerScript(KvFileName& name) {
    MoveIntoScriptFolder(name);
    KvFileData* files = GetFileData();
    return files && mServerScript.Save(files->RegisterPath(name));
}

void OruDisplayMgr::AnnounceServerScript(bool apply) {
    mServerScript.Advance(apply);
}
