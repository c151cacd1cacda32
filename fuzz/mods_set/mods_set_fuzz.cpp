// "ModsSet.txt", read at start-up by a fresh mods system over a small installation. The list it
// enables is written back, and the written file, read by another fresh system, must enable the
// same mods in the same order (the order numbers themselves differ: a name that matches no mod
// still uses one up, and the writer leaves such names out).
#include <string>
#include <vector>

#include "foundation/files/file_name.h"
#include "framework/mods/mods_system.h"
#include "fuzz/fuzz_game_folder.h"
#include "fuzz/fuzz_support.h"

namespace {

// What the game manager does at start-up; ScanMods reads "ModsSet.txt".
KvModsSystem* FzStartUp() {
    KvModsSystem* mods = KvModsSystem::Create();
    mods->AddMod(KvString("origmiss"), true);
    mods->EnableModByName(KvString("origmiss"));
    mods->SetCurrentMod(KvString("origmiss"));
    mods->ScanMods();
    return mods;
}

std::vector<std::string> FzEnabled(const KvModsSystem& mods) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < mods.GetModCount(); ++i) {
        if (mods.IsModEnabled(i)) {
            const KvString name = mods.GetModName(i, true);
            names.emplace_back(name.Chars() ? name.Chars() : "");
        }
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzGameFolder();
    FzWriteScratch("game/ModsSet.txt", data, size);
    KvModsSystem* mods = FzStartUp();
    const std::vector<std::string> first = FzEnabled(*mods);
    FzCheck(mods->SaveModsSettings(), "the settings are written");
    KvModsSystem::Destroy();

    mods = FzStartUp();
    const std::vector<std::string> second = FzEnabled(*mods);
    KvModsSystem::Destroy();
    FzCheck(first == second, "the written settings enable the same mods in the same order");
    return 0;
}
