#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "animation/human/human_motion_set.h"
#include "foundation/files/file_data.h"
#include "game/oru_game_mgr.h"
#include "testsupport/game/running_game_fixture.h"

namespace sample_file_names_test {
namespace {

// No display to open a window on, for the test's span: the game draws off-screen in a context
// of its own. The old values are put back.
class ScopedNoWindow {
public:
    ScopedNoWindow() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (const char* old = std::getenv(kNames[i])) {
                mOld[i] = old;
            }
            unsetenv(kNames[i]);
        }
    }
    ~ScopedNoWindow() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (mOld[i]) {
                setenv(kNames[i], mOld[i]->c_str(), 1);
            }
        }
    }
    ScopedNoWindow(const ScopedNoWindow&) = delete;
    ScopedNoWindow& operator=(const ScopedNoWindow&) = delete;

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::optional<std::string> mOld[std::size(kNames)];
};

// The kinds of file one sample file names in another: missions, TOEs, kits, actors, equipment,
// models, textures, motions, maps, objects and the mission's settings. The sounds are the sound
// tools' own and are walked by their tests.
const std::regex kNamedFile(
    R"([A-Za-z0-9_\-]+\.(anm|ass|atr|bmf|bmp|chr|crp|env|gtf|gun|itm|kil|kit|kvb|kvm|map|mis|not|off|pob|poz|prj|qob|rob|skl|sky|tga|toe|vcl)\b)",
    std::regex::icase);

class SampleFileNamesGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    // Each name the game's file data cannot find, with the first file that names it.
    std::string Unfound(const std::map<std::string, std::string>& names) {
        std::string unfound;
        for (const auto& [name, namedBy] : names) {
            KvFileData& files = *GetFileData();
            const int32_t id = files.Register(KvString(name.c_str()));
            files.FindFile(id);
            if (!files.IsResolved(id)) {
                unfound += name + " (named by " + namedBy + ")\n";
            }
        }
        return unfound;
    }
};

// Every file a sample file names, in its text or its bytes, and the motion file of every motion
// of the soldiers' set, is found by the running game's file data.
TEST_F(SampleFileNamesGameTest, EveryFileTheSampleDataNamesIsFoundByTheGame) {
    ScopedNoWindow noWindow;
    ASSERT_EQ(StartGame(""), 0) << mLog.Text();
    gOruGameMgr->Setup();

    std::map<std::string, std::string> named;
    int32_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mRoot.File("data"))) {
        if (!entry.is_regular_file() || entry.path().extension() == ".bmf") {
            continue; // a motion file names no other file
        }
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(bytes.begin(), bytes.end(), kNamedFile), end; it != end; ++it) {
            named.emplace(it->str(), entry.path().filename().string());
        }
    }
    ASSERT_GT(files, 0);
    for (const char* needed :
         {"woodland_valley.map", "rifleman_woodland.kit", "soldier_woodland.kvm", "glow.kvb", "rifle_ar7.kvm",
          "breacher_woodland.kit", "crate.kvb", "crate.pob"}) {
        EXPECT_EQ(named.count(needed), 1u) << needed << " is named by some sample file";
    }
    // The command line names the missions and the TOE.
    for (const char* started : {"training_yard.mis", "hill_patrol.mis", "alpha_company.toe",
                                "river_crossing.mis", "river_crossing.toe"}) {
        named.emplace(started, "the command line");
    }
    EXPECT_EQ(Unfound(named), "");

    std::map<std::string, std::string> motions;
    for (const HumanMotionSetRow& row : kHumanMotionSet) {
        motions.emplace(std::string(row.name) + ".bmf", "the soldiers' motion set");
    }
    EXPECT_EQ(Unfound(motions), "");
    EXPECT_FALSE(mLog.Contains("could not find file")) << mLog.Text();
}

} // namespace
} // namespace sample_file_names_test
