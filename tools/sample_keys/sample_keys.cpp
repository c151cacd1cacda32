/*
 * Binds the default keys into a local mapping, builds its action table while the input singleton
 * is up, then saves it through the game's file layer.
 */
#include "tools/sample_keys/sample_keys.h"

#include <cstdio>
#include <memory>

#include "display/input_impl.h"
#include "display/key_mapping.h"
#include "display/oru_input_mgr.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "platform/files/path.h"

bool WriteDefaultKeyFile(const std::string& path) {
    KvInputImpl& input = KvInputImpl::GetInstance();
    if (!input.Initialize(nullptr)) {
        std::fprintf(stderr, "the input layer has no key names\n");
        return false;
    }
    KeyMapping mapping;
    OruInputMgr::AddDefaultBindings(mapping);
    mapping.BuildActionTable(&input);
    input.Shutdown();
    std::unique_ptr<KvFileData> own;
    KvFileData* files = GetFileData();
    // File data that already exists is used as it is; otherwise a temporary one is made, which
    // `own` keeps alive until Save has returned.
    if (!files) {
        own = std::make_unique<KvFileData>();
        files = own.get();
    }
    // Set whole, so the file keeps the letter case of its name.
    KvFileName name;
    name.SetPath(KvString(PlatGamePath(path).c_str()));
    if (!mapping.Save(files->RegisterPath(name))) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}
