// The options' graphics and mods pages in the running game, worked with the pointer from the main
// menu: the graphics page lists the display's modes and draws its groups; a lower map detail
// accepted loads a level texture again at half its size on the device; two mods that each give
// the main menu's way to the options a text of their own are activated, and the last of them wins
// until the other is moved after it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "state/state_mgr.h"
#include "testsupport/game/menu_game_fixture.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/screens/options_screen.h"

namespace {

using Names = std::vector<std::string>;

// The sample font's text.
constexpr uint32_t kGfxWhite = 0xFFFFFFu;
// Table 44's first text: the main menu's way to the options.
constexpr uint32_t kGfxOptionsText = 0x02C00001;

class OptionsGraphicsGameTest : public TsMenuGameTest {
protected:
    void SetUp() override {
        TsMenuGameTest::SetUp();
        TsCopySampleData(mRoot);
        // Two mods of the shell's texts, not active: each says the options' way its own way.
        for (const auto& [folder, name, text] : {std::tuple{"alpha", "Alpha Pack", "Alpha options"},
                                                 std::tuple{"bravo", "Bravo Pack", "Bravo options"}}) {
            mRoot.Write(std::string("mods/") + folder + "/ModsCont.txt",
                        std::string("NAME \"") + name + "\"\r\nAUTHOR Tessaryne\r\n");
            const std::vector<uint8_t> bytes = SampleStringTables({{kGfxOptionsText, text}});
            mRoot.Write(std::string("mods/") + folder + "/shell/strings.res",
                        std::string(bytes.begin(), bytes.end()));
        }
        EnterFolder();
    }
    void OpenPage(const char* tab) {
        ASSERT_TRUE(mDriver->Click({"MAIN", "OPTIONS"}));
        ASSERT_EQ(mDriver->OpenScreens(), Names{"OPTIONS"}) << mLog.Text();
        ASSERT_TRUE(mDriver->Click({"OPTIONS", tab}));
        mDriver->Frame();
    }
    void Accept() {
        ASSERT_TRUE(mDriver->Click({"OPTIONS", "ACCEPT"}));
        ASSERT_TRUE(mDriver->FramesUntil([this] { return mDriver->OpenScreens() == Names{"MAIN"}; }, 5));
        mDriver->Frame();
    }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    int32_t Glyphs(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        if (!c) {
            return 0;
        }
        return mDriver->CountPixels(static_cast<uint32_t>(c->GetX()), static_cast<uint32_t>(c->GetY()),
                                    static_cast<uint32_t>(c->GetX() + c->GetWidth()),
                                    static_cast<uint32_t>(c->GetY() + c->GetHeight()), kGfxWhite);
    }
    // The width of the surface's picture on the device.
    static int32_t DeviceWidth(const KvSurface& surface) {
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, surface.mDeviceTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_2D, 0);
        return width;
    }
};

TEST_F(OptionsGraphicsGameTest, TheGraphicsPageShowsTheModesAndALowerMapDetailHalvesALevelTexture) {
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    ASSERT_NE(textures, nullptr);
    KvSurface* crate = textures->AcquireSurface(KvFileName("crate.kvb"), 0, 1);
    ASSERT_NE(crate, nullptr) << mLog.Text();
    textures->QueueSurfaces(0);
    ASSERT_NE(crate->mDeviceTexture, 0u) << mLog.Text();
    EXPECT_EQ(DeviceWidth(*crate), 32);
    ASSERT_EQ(gOruStateMgr->GetOruOptions()->mLevelTextureDetail, 2) << "this machine's default";

    ASSERT_NO_FATAL_FAILURE(OpenPage("TAB_GRAPHICS"));
    mDriver->WritePng("options_graphics");
    // The off-screen display's eight modes, the 16-bit ones first; six rows show.
    const Names rows = {"640 x 480, 16-bit",   "800 x 600, 16-bit", "1024 x 768, 16-bit",
                        "1280 x 1024, 16-bit", "640 x 480, 32-bit", "800 x 600, 32-bit"};
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string row = "MODE" + std::to_string(i);
        EXPECT_EQ(Text({"OPTIONS", "GRAPHICS", "GRAPHICS_BOX", "GRAPHICS_LIST", row.c_str()}), rows[i]);
    }
    EXPECT_GT(Glyphs({"OPTIONS", "GRAPHICS", "GRAPHICS_BOX", "GRAPHICS_LIST", "MODE1"}), 30);
    EXPECT_EQ(Text({"OPTIONS", "GRAPHICS", "BULLET_TEXT0"}), "50");
    EXPECT_GT(Glyphs({"OPTIONS", "GRAPHICS", "BULLET_TEXT0"}), 5);
    EXPECT_EQ(Text({"OPTIONS", "GRAPHICS", "BULLET_TEXT1"}), "200");
    for (const char* control : {"MIPMAP", "COMPRESS_TEX", "CHARACTERVERTEX"}) {
        EXPECT_GT(Glyphs({"OPTIONS", "GRAPHICS", control}), 20) << control;
    }
    for (const char* radio : {"MAP_DETAIL0", "MAP_DETAIL2", "CHAR_DETAIL1"}) {
        EXPECT_GT(Glyphs({"OPTIONS", "GRAPHICS", "GRAPHICS_BOX3", radio}), 10) << radio;
    }
    EXPECT_GT(Glyphs({"OPTIONS", "GRAPHICS", "GRAPHICS_BOX2", "VEH_SHADOWS0"}), 10);
    EXPECT_GT(Glyphs({"OPTIONS", "GRAPHICS", "GRAPHICS_BOX4", "TREE_DETAIL2"}), 10);
    EXPECT_GT(Glyphs({"OPTIONS", "GRAPHICS", "PART_DETAIL1"}), 10);

    // A mode and a lower map detail chosen, then accepted: the menus keep their area, the
    // crate comes back at half its width.
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "GRAPHICS", "GRAPHICS_BOX", "GRAPHICS_LIST", "MODE5"}));
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "GRAPHICS", "GRAPHICS_BOX3", "MAP_DETAIL1"}));
    mDriver->Frame();
    mDriver->WritePng("options_graphics_chosen");
    ASSERT_NO_FATAL_FAILURE(Accept());
    const OruOptions& live = *gOruStateMgr->GetOruOptions();
    EXPECT_EQ(live.mLevelTextureDetail, 1);
    EXPECT_EQ(live.mVideoWidth, 800);
    EXPECT_EQ(live.mVideoBitDepth, 32);
    EXPECT_EQ(gKvRenderer->GetWidth(), 640u) << "outside a mission the mode is only stored";
    ASSERT_NE(crate->mDeviceTexture, 0u) << mLog.Text();
    EXPECT_EQ(crate->mWidth, 16u);
    EXPECT_EQ(DeviceWidth(*crate), 16);
    const std::string saved = mRoot.Read("options.xml");
    EXPECT_NE(saved.find("<VideoResolution Width = \"800\" Height = \"600\" BitDepth = \"32\"/>"),
              std::string::npos)
        << saved;
    textures->ReleaseSurface(crate);
}

TEST_F(OptionsGraphicsGameTest, OfTwoActiveModsTheLastGivesTheMainMenuItsTextUntilTheOtherIsMovedAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    EXPECT_EQ(Text({"MAIN", "OPTIONS"}), "Options");
    mDriver->WritePng("options_mods_main");
    ASSERT_NO_FATAL_FAILURE(OpenPage("TAB_MODS"));
    mDriver->WritePng("options_mods");
    EXPECT_EQ(Text({"OPTIONS", "MODS", "AVAILBOX", "MODSAVAIL_LIST", "AV_0"}), "Alpha Pack");
    EXPECT_EQ(Text({"OPTIONS", "MODS", "AVAILBOX", "MODSAVAIL_LIST", "AV_1"}), "Bravo Pack");
    EXPECT_EQ(Text({"OPTIONS", "MODS", "AVAILBOX", "MODSAVAIL_LIST", "AV_2"}), "Sample Campaign");
    EXPECT_EQ(Text({"OPTIONS", "MODS", "ACTIVEBOX", "MODSACTIVE_LIST", "AC_0"}), "");
    EXPECT_GT(Glyphs({"OPTIONS", "MODS", "AVAILBOX", "MODSAVAIL_LIST", "AV_1"}), 30);

    // Alpha, then Bravo: each goes to the end of the active ones.
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "MODS", "SWAP0"}));
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "MODS", "SWAP0"}));
    mDriver->Frame();
    mDriver->WritePng("options_mods_active");
    EXPECT_EQ(Text({"OPTIONS", "MODS", "ACTIVEBOX", "MODSACTIVE_LIST", "AC_0"}), "Alpha Pack");
    EXPECT_EQ(Text({"OPTIONS", "MODS", "ACTIVEBOX", "MODSACTIVE_LIST", "AC_1"}), "Bravo Pack");
    EXPECT_EQ(Text({"OPTIONS", "MODS", "AVAILBOX", "MODSAVAIL_LIST", "AV_0"}), "Sample Campaign");
    EXPECT_GT(Glyphs({"OPTIONS", "MODS", "ACTIVEBOX", "MODSACTIVE_LIST", "AC_1"}), 30);
    ASSERT_NO_FATAL_FAILURE(Accept());
    EXPECT_EQ(Text({"MAIN", "OPTIONS"}), "Bravo options") << mLog.Text();
    EXPECT_GT(Glyphs({"MAIN", "OPTIONS"}), 30);
    mDriver->WritePng("options_mods_bravo_wins");
    const std::string set = mRoot.Read("ModsSet.txt");
    EXPECT_LT(set.find("alpha"), set.find("bravo")) << set;

    // Alpha moved after Bravo wins.
    ASSERT_NO_FATAL_FAILURE(OpenPage("TAB_MODS"));
    EXPECT_EQ(Text({"OPTIONS", "MODS", "ACTIVEBOX", "MODSACTIVE_LIST", "AC_0"}), "Alpha Pack");
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "MODS", "PRIORITY"}));
    EXPECT_EQ(Text({"OPTIONS", "MODS", "ACTIVEBOX", "MODSACTIVE_LIST", "AC_0"}), "Bravo Pack");
    EXPECT_EQ(Text({"OPTIONS", "MODS", "ACTIVEBOX", "MODSACTIVE_LIST", "AC_1"}), "Alpha Pack");
    ASSERT_NO_FATAL_FAILURE(Accept());
    EXPECT_EQ(Text({"MAIN", "OPTIONS"}), "Alpha options") << mLog.Text();
    EXPECT_GT(Glyphs({"MAIN", "OPTIONS"}), 30);
    mDriver->WritePng("options_mods_alpha_wins");
}

} // namespace
