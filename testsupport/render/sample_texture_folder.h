#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "testsupport/platform/temp_dir.h"

// A game folder of its own holding the named sample textures under "data/textures", made the
// current folder with the data sources the game finds its pictures through, for as long as it
// lives. The sample folder is the build's TESS_SAMPLE_TEXTURES_DIR.
class TsSampleTextureFolder {
public:
    TsSampleTextureFolder(const std::string& samples, std::initializer_list<const char*> files) {
        std::filesystem::create_directories(mDir.File("data/textures"));
        for (const char* file : files) {
            std::filesystem::copy_file(samples + "/" + file, mDir.File(std::string("data/textures/") + file));
        }
        mOldFolder = PlatGetCurrentFolder();
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
    }
    ~TsSampleTextureFolder() {
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOldFolder);
    }
    TsSampleTextureFolder(const TsSampleTextureFolder&) = delete;
    TsSampleTextureFolder& operator=(const TsSampleTextureFolder&) = delete;

private:
    TsTempDir mDir;
    std::string mOldFolder;
};
