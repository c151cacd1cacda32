#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "foundation/text/str_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/ui_builder.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/image.h"
#include "ui/controls/image_box.h"
#include "ui/controls/paragraph_box.h"
#include "ui/controls/skinned_text.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/framework/ui_file_writer.h"
#include "ui/screens/chat_prompt.h"
#include "ui/screens/console_screen.h"
#include "ui/screens/credits.h"
#include "ui/screens/intro_movie.h"
#include "ui/screens/main_menu.h"
#include "ui/screens/mp_host_join.h"
#include "ui/screens/mp_pregame.h"
#include "ui/screens/replay_menu.h"
#include "ui/screens/ui_screen.h"

namespace {

// The shipped interface is what the tool makes today (rerun tools/sample_ui when the writer or
// the sample changes): the menus on the sample panel texture, the intro, the multiplayer screens
// and a dialog, hidden until the root opens them, and one focus tracker, which read back whole.
TEST(SampleUI, TheShippedFilesAreWhatTheToolMakesAndReadBackAsTheShellScreensAndADialog) {
    TsLogCapture log;
    const std::filesystem::path folder(TESS_SAMPLE_SHELL_DIR);
    for (const auto& [name, bytes] : SampleUIFiles()) {
        EXPECT_EQ(TsReadFileBytes(folder / name), bytes)
            << name << " differs: rerun build/.../tess_sample_ui sample/data/shell";
    }
    const std::vector<uint8_t> bytes = TsReadFileBytes(folder / "oru.res");
    UIColorPalette palette;
    KvRootContainer root;
    ASSERT_TRUE(TsReadUIFile(bytes, root, palette)) << log.Text();
    EXPECT_EQ(KvUIFileBytes(root, palette), bytes);
    ASSERT_EQ(root.GetChildCount(), 47);
    EXPECT_EQ(root.GetFocusTrackerCount(), 17u);
    EXPECT_EQ(palette.GetTableCount(), 10u);
    for (const char16_t* name : {u"MAIN", u"OPTIONS"}) {
        const auto* screen = dynamic_cast<const UIScreen*>(root.FindChild(name));
        ASSERT_NE(screen, nullptr) << TsUnits(KvWString::KvWStringUnits(name)).size();
        EXPECT_TRUE(screen->HasState(KvComponent::kEnabled));
        EXPECT_FALSE(screen->HasState(KvComponent::kVisible)) << "no menu shows before it is opened";
        EXPECT_TRUE(screen->HasMesh());
        EXPECT_EQ(TsUnits(screen->GetTextureName()), u"panel.kvb");
        EXPECT_NE(screen->FindChild(u"TITLE"), nullptr);
    }
    const auto* play = dynamic_cast<const UITextButton*>(root.FindChildPath(u"MAIN", u"PLAY"));
    ASSERT_NE(play, nullptr) << "MAIN's buttons";
    EXPECT_EQ(TsUnits(play->GetText()), u"Play");
    EXPECT_EQ(std::string(play->GetClickSound().Chars()), "i_ui6.wav");
    EXPECT_TRUE(std::filesystem::exists(folder / ".." / "sound" / "i_ui6.wav"))
        << "the click is a sample sound";
    EXPECT_NE(root.FindChildPath(u"MAIN", u"QUIT"), nullptr);
    EXPECT_NE(dynamic_cast<const UIImage*>(root.FindChildPath(u"MAIN", u"RULE")), nullptr);
    const auto* about = dynamic_cast<const UITextBox*>(root.FindChildPath(u"MAIN", u"ABOUT"));
    ASSERT_NE(about, nullptr);
    EXPECT_GT(about->GetText().Length(), 40);
    EXPECT_NE(dynamic_cast<const UITextField*>(root.FindChildPath(u"MAIN", u"NAME")), nullptr);
    const auto* box = dynamic_cast<const UIFramedContainer*>(root.FindChildPath(u"GALLERY", u"CALLSIGN_BOX"));
    ASSERT_NE(box, nullptr);
    EXPECT_NE(dynamic_cast<const UIEditBox*>(box->FindChild(u"CALLSIGN")), nullptr);
    const auto* dialog = dynamic_cast<const UIDialogBox*>(root.FindChild(u"DIALOG"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->HasState(KvComponent::kVisible));
    EXPECT_NE(dialog->FindChild(u"TEXT1"), nullptr);
    EXPECT_NE(dialog->FindChild(u"OK"), nullptr);
    // The mission's notices, two lines in a dialog of their own.
    const auto* info = dynamic_cast<const UIDialogBox*>(root.FindChild(u"ACTION_INFO"));
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->FindChild(u"TEXT1"), nullptr);
    EXPECT_NE(info->FindChild(u"TEXT2"), nullptr);
    // The shell's flow: the intro hands over to MAIN, whose MULTI_PLAYER leads to the host-or-join menu.
    EXPECT_NE(dynamic_cast<const UIIntroMovie*>(root.FindChild(u"INTRO_MOVIE")), nullptr);
    EXPECT_NE(dynamic_cast<const UIMainMenu*>(root.FindChild(u"MAIN")), nullptr);
    EXPECT_NE(root.FindChildPath(u"MAIN", u"MULTI_PLAYER"), nullptr);
    const auto* setup = dynamic_cast<const MPPCHostJoinMenu*>(root.FindChild(u"MULTI_SETUP"));
    ASSERT_NE(setup, nullptr);
    EXPECT_NE(setup->FindChild(u"CREATEGAME"), nullptr);
    EXPECT_NE(setup->FindChild(u"JOINGAME"), nullptr);
    EXPECT_NE(setup->FindChildPath(u"SERVERBOX", u"SERVERS0"), nullptr);
    EXPECT_NE(setup->FindChild(u"BACK"), nullptr);
    EXPECT_NE(dynamic_cast<const MPPCPregame*>(root.FindChild(u"MULTI_PREGAME")), nullptr);
    // MAIN's replays and the debriefing's replay questions.
    EXPECT_NE(dynamic_cast<const SPReplayList*>(root.FindChild(u"REPLAY")), nullptr);
    EXPECT_NE(root.FindChildPath(u"REPLAY", u"BOX"), nullptr);
    for (const char16_t* name : {u"DIALOG_EDIT_LCD_SHORT", u"DIALOG_YESNO_LCD"}) {
        const auto* question = dynamic_cast<const UIDialogBox*>(root.FindChild(name));
        ASSERT_NE(question, nullptr);
        EXPECT_NE(question->FindChild(u"YES"), nullptr);
    }
    // The console, the chat bar and the credits, each of its own class.
    EXPECT_NE(dynamic_cast<const UIConsole*>(root.FindChild(u"CONSOLE")), nullptr);
    EXPECT_NE(dynamic_cast<const UIChatPrompt*>(root.FindChild(u"CHATBAR")), nullptr);
    EXPECT_NE(dynamic_cast<const UICredits*>(root.FindChild(u"CREDITS")), nullptr);
    // The glyph file the fonts are read from: 95 printable characters.
    const std::vector<uint8_t> glyphs = TsReadFileBytes(folder / "jp.txt");
    EXPECT_EQ(glyphs.size(), 4u + 95u * 20u);
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
}

// MAIN's picture box names the sample strip, a 1024 x 256 texture, and its tabs carry the frames
// and the four colours their skin takes.
TEST(SampleUI, TheMenusHoldAPictureOfTheSampleStripSkinnedTabsAndOneOfEachDecoration) {
    TsLogCapture log;
    const std::filesystem::path folder(TESS_SAMPLE_SHELL_DIR);
    UIColorPalette palette;
    KvRootContainer root;
    ASSERT_TRUE(TsReadUIFile(TsReadFileBytes(folder / "oru.res"), root, palette)) << log.Text();
    const auto* picture = dynamic_cast<const UIImageBox*>(root.FindChildPath(u"MAIN", u"PICTURE"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 185) << "whole frames";
    const std::string strip = std::string(picture->GetTextureName().ToKvString().Chars());
    EXPECT_TRUE(std::filesystem::exists(folder / strip)) << strip;
    EXPECT_EQ(TsReadFileBytes(folder / strip).size(), 1024u * 256u * 4u + 101u) << "a 32-bit 1024 x 256 KVB";
    for (const char16_t* name : {u"TAB_SQUAD", u"TAB_MAP", u"TAB_KIT"}) {
        const auto* tab = dynamic_cast<const UITabFrameText*>(root.FindChildPath(u"MAIN", name));
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->HasSkin()) << "six frames and four colours";
        EXPECT_TRUE(
            std::filesystem::exists(folder / std::string(tab->GetTextureName().ToKvString().Chars())));
    }
}

// The strip's frames are scenes, not cards, yet the menus find each frame by its own colour over
// a wide middle; no texel is black, which the texture keys out, and grey fills the rest.
TEST(SampleUI, ThePictureStripPaintsFiveScenesEachWithItsColourAcrossTheMiddle) {
    const std::vector<uint32_t> texels = SamplePictureStripTexels();
    ASSERT_EQ(texels.size(), 1024u * 256u);
    const auto at = [&texels](uint32_t x, uint32_t y) { return texels[size_t{y} * 1024 + x]; };
    for (uint32_t frame = 0; frame < UIImageBox::kFrames; ++frame) {
        const uint32_t key = SamplePictureKeyColour(frame);
        const uint32_t left = frame * 185;
        std::set<uint32_t> colours;
        for (uint32_t y = 0; y < 140; ++y) {
            for (uint32_t x = left; x < left + 185; ++x) {
                colours.insert(at(x, y));
                EXPECT_NE(at(x, y) & 0xFFFFFFu, 0u) << "black at " << x << ", " << y;
                EXPECT_EQ(at(x, y) >> 24, 0xFFu);
            }
        }
        EXPECT_GT(colours.size(), 8u) << "frame " << frame << " is a painted scene";
        for (uint32_t y = 70 - 20; y < 70 + 20; ++y) {
            for (uint32_t x = left + 92 - 30; x < left + 92 + 30; ++x) {
                ASSERT_EQ(at(x, y), key) << "frame " << frame << " at " << x - left << ", " << y;
            }
        }
    }
    EXPECT_EQ(at(5 * 185, 0), 0xFF404040u);
    EXPECT_EQ(at(0, 140), 0xFF404040u);
    EXPECT_EQ(at(1023, 255), 0xFF404040u);
}

// Every shown name the sample's records give as a string key has its text in the shipped
// "strings.txt": a missing one would show on the HUD as the string manager's "!find key [...]".
TEST(SampleUI, EveryStringKeyTheSampleRecordsNameHasItsText) {
    const std::filesystem::path data = std::filesystem::path(TESS_SAMPLE_SHELL_DIR) / "..";
    const std::regex named("<(?:NameToken|DescriptionToken)>([^<]+)<|<ActorName>(@[^<]+)<");
    std::set<std::string> keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".atr" && extension != ".gun" && extension != ".itm" && extension != ".off" &&
            extension != ".prj") {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        for (std::sregex_iterator it(all.begin(), all.end(), named), end; it != end; ++it) {
            keys.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
        }
    }
    ASSERT_GT(keys.size(), 10u) << "the sample's items and actors name their texts by key";
    KvStrMgr strings;
    ASSERT_TRUE(strings.LoadText((std::filesystem::path(TESS_SAMPLE_SHELL_DIR) / "strings.txt").c_str()));
    for (const std::string& key : keys) {
        EXPECT_TRUE(strings.HasKey(key.c_str())) << key;
    }
}

} // namespace
