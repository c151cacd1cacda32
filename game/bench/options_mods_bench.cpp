// ACCEPT on the options' mods page with the active mods put in another order: the sources sorted
// again, their settings saved and every data file read again from them; against a plain reload of
// the data from the same sources, in the same run. The target: ACCEPT within 1.5 times the
// plain reload. ACCEPT with nothing edited shows what the options' own saving costs (the options
// and the key file replaced whole, each synced to the disk), which the mods do not add.
//
// The game's folder is made under $TMPDIR (else /tmp). Every reordering ACCEPT writes the mods'
// list to a new file and removes the old one; on an ext4 without a journal the kernel, looking
// for a free inode, steps over every one freed there in the last minute or more, so there the run
// slows as it goes and after any other job that removed many files. A disk as Debian formats it
// (ext4 with its journal) has none of that: point $TMPDIR at one to time the game's own work.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "display/oru_display_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/mods/mods_system.h"
#include "game/oru_game_mgr.h"
#include "testsupport/game/bench_game.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

constexpr int kBenchMods = 4;

// Four active mods, each carrying the shell's string tables and the sample's guns.
std::string WriteBenchMods(TsTempDir& root) {
    std::string set = std::string(KvModsSystem::kModsSetHeader) + "\r\n";
    for (int i = 0; i < kBenchMods; ++i) {
        const std::string mod = "bench" + std::to_string(i);
        const std::filesystem::path folder = root.File("mods/" + mod);
        std::filesystem::create_directories(folder / "shell");
        std::filesystem::copy(root.File("data/shell/strings.res"), folder / "shell" / "strings.res");
        std::filesystem::copy(root.File("data/equip"), folder / "equip",
                              std::filesystem::copy_options::recursive);
        root.Write("mods/" + mod + "/ModsCont.txt", "NAME \"Bench " + std::to_string(i) + "\"\r\n");
        set += mod + "\r\n";
    }
    root.Write("ModsSet.txt", set);
    return std::string();
}

// The sample game at its main menu, drawing off-screen, with the four mods active.
class ModsBenchShell : public TsBenchGame {
public:
    ModsBenchShell() : TsBenchGame("", WriteBenchMods) {
        if (!mStarted) {
            return;
        }
        TsScreenDriver driver(mClock);
        if (!driver.FramesUntil(
                [&driver] { return driver.OpenScreens() == std::vector<std::string>{"MAIN"}; }, 10)) {
            mError = "the main menu did not open";
        }
    }

    // A click on the component of the name path from the root, as the pointer's would be.
    static bool Press(std::initializer_list<const char16_t*> path) {
        KvComponent* at = gOruUIMgr ? gOruUIMgr->GetRootContainer() : nullptr;
        for (const char16_t* name : path) {
            KvContainer* container = at ? at->AsContainer() : nullptr;
            at = container ? container->FindChild(name) : nullptr;
        }
        if (!at || !at->GetParent()) {
            return false;
        }
        at->GetParent()->ClickChild(at);
        return true;
    }
    // The options' mods page opened from the main menu, the first active mod moved a place later.
    static bool Reorder() {
        return Press({u"MAIN", u"OPTIONS"}) && Press({u"OPTIONS", u"TAB_MODS"}) &&
               Press({u"OPTIONS", u"MODS", u"ACTIVEBOX", u"MODSACTIVE_LIST", u"AC_0"}) &&
               Press({u"OPTIONS", u"MODS", u"PRIORITY"});
    }
    // The first of the active mods after the permanent sources, by folder name.
    static std::string FirstMod() {
        const KvModsSystem* mods = GetModsSystem();
        return mods ? mods->GetModName(mods->GetLastPermanentIndex() + 1, false).Chars() : std::string();
    }
};

ModsBenchShell& ModsShell() {
    return TsBenchGameOf<ModsBenchShell>();
}

void BM_OptionsAcceptWithReorderedMods(benchmark::State& state) {
    if (!ModsShell().GetError().empty()) {
        state.SkipWithError(ModsShell().GetError().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string before = ModsBenchShell::FirstMod();
        const bool reordered = ModsBenchShell::Reorder();
        state.ResumeTiming();
        const bool accepted = ModsBenchShell::Press({u"OPTIONS", u"ACCEPT"});
        state.PauseTiming();
        if (!reordered || !accepted || ModsBenchShell::FirstMod() == before) {
            state.SkipWithError("the mods were not put in another order");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OptionsAcceptWithReorderedMods)->Unit(benchmark::kMillisecond)->Iterations(20);

// The options' mods page opened and accepted as it was: no mod changes, no data is read.
void BM_OptionsAcceptUnchanged(benchmark::State& state) {
    if (!ModsShell().GetError().empty()) {
        state.SkipWithError(ModsShell().GetError().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool opened =
            ModsBenchShell::Press({u"MAIN", u"OPTIONS"}) && ModsBenchShell::Press({u"OPTIONS", u"TAB_MODS"});
        state.ResumeTiming();
        const bool accepted = ModsBenchShell::Press({u"OPTIONS", u"ACCEPT"});
        if (!opened || !accepted) {
            state.SkipWithError("the options did not open and close");
            break;
        }
    }
}
BENCHMARK(BM_OptionsAcceptUnchanged)->Unit(benchmark::kMillisecond)->Iterations(20);

// The yardstick: the data read again from the same sources, nothing else.
void BM_PlainReloadData(benchmark::State& state) {
    if (!ModsShell().GetError().empty()) {
        state.SkipWithError(ModsShell().GetError().c_str());
        return;
    }
    for (auto _ : state) {
        gIOruDataMgr->ReloadData();
    }
}
BENCHMARK(BM_PlainReloadData)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
