// The main menu's console and credits as a player meets them: the console key drops the console,
// which shows what is typed and what a command printed; the credits fill the display with their
// first slide, lift their lines a pixel a step and play their music.
#include <SDL2/SDL.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/oru_game_mgr.h"
#include "platform/audio/audio_device.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"
#include "sound/sound_track.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/loopback_audio.h"
#include "testsupport/platform/sdl_events.h"
#include "ui/framework/component.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/console_screen.h"
#include "ui/screens/credits.h"

namespace {

// The sample console's strip and the first slide's picture, as the sample tools paint them.
constexpr uint32_t kConsoleStrip = 0x1C2A38u;
constexpr uint32_t kFirstSlide = 0x304878u;

bool Near(uint32_t shown, uint32_t expected, uint32_t within) {
    for (const uint32_t shift : {16u, 8u, 0u}) {
        const auto a = static_cast<int32_t>(shown >> shift & 0xFF);
        const auto b = static_cast<int32_t>(expected >> shift & 0xFF);
        if (a - b > static_cast<int32_t>(within) || b - a > static_cast<int32_t>(within)) {
            return false;
        }
    }
    return true;
}

class ShellConsoleCreditsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"MAIN"}; }, 10))
            << mLog.Text();
    }
    void TearDown() override {
        UIConsole::SetHelpOn(false);
        TsRunningGameTest::TearDown();
    }
    std::vector<std::string> Open() const { return mDriver->OpenScreens(); }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    // A key of the layout pressed and let go, with a frame after each, as the window sends it.
    void Press(SDL_Scancode scanCode, SDL_Keycode key) {
        TsPushSdlKeyOfLayout(scanCode, key, true);
        mDriver->Frame();
        TsPushSdlKeyOfLayout(scanCode, key, false);
        mDriver->Frame();
        mDriver->Frame();
    }
    void Command(const char* line) {
        TsPushSdlText(line);
        mDriver->Frame();
        Press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    }
    // Pixels of the component that are not the strip's colour: its glyphs.
    int32_t GlyphsOnStrip(std::initializer_list<const char*> path) const {
        const KvComponent* line = mDriver->Find(path);
        return line ? mDriver->CountOtherPixels(*line, kConsoleStrip) : 0;
    }
    // The highest row of the credits' column between the two fading edges holding white glyphs.
    int32_t TopWhiteRow() const {
        for (uint32_t y = UICredits::kEdgeHeight; y < 480 - UICredits::kEdgeHeight; ++y) {
            int32_t white = 0;
            for (uint32_t x = 0; x < UICredits::kColumnWidth; ++x) {
                const uint32_t rgb = mDriver->Pixel(x, y);
                white += (rgb >> 16 & 0xFF) > 0xF0 && (rgb >> 8 & 0xFF) > 0xF0 && (rgb & 0xFF) > 0xF0 ? 1 : 0;
            }
            if (white >= 3) {
                return static_cast<int32_t>(y);
            }
        }
        return -1;
    }
    // The music's pitch by its rising zero crossings over half a second, with the game stepped
    // beside the device until the fade-in is nearly done.
    double HeardPitch(double* level) {
        PlatAudioDevice& mixer = *KvSoundMgrPC::Instance().GetDevice();
        for (int32_t step = 0; step < 22; ++step) {
            mClock.AdvanceMs(100);
            gOruGameMgr->Update();
            TsRenderLoopback(mixer, static_cast<size_t>(kTsLoopbackRate / 10));
        }
        const auto frames = static_cast<size_t>(kTsLoopbackRate / 2);
        const std::vector<float> mixed = TsRenderLoopback(mixer, frames);
        *level = TsLevels(mixed, 0, frames).left;
        return RisingCrossings(mixed, 2) / 0.5;
    }
    // A sample wave's pitch the same way: 8-bit samples round 128, one channel at 11025 a second.
    double FilePitch(const char* name) const {
        std::ifstream in(mRoot.Path() + "/data/sound/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples;
        for (size_t i = 44; i < bytes.size(); ++i) {
            samples.push_back((static_cast<float>(static_cast<uint8_t>(bytes[i])) - 128.0f) / 128.0f);
        }
        return samples.empty()
                   ? 0.0
                   : RisingCrossings(samples, 1) / (static_cast<double>(samples.size()) / 11025.0);
    }
    static double RisingCrossings(const std::vector<float>& samples, size_t stride) {
        int32_t count = 0;
        for (size_t i = stride; i < samples.size(); i += stride) {
            count += samples[i - stride] < 0.0f && samples[i] >= 0.0f ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<TsScreenDriver> mDriver;
};

// The console key over the main menu drops the console's strip across the display; what is typed
// shows on its command line, Enter runs it and the command's output shows at the foot; Escape
// puts it away and the menu works as before.
TEST_F(ShellConsoleCreditsGameTest, TheConsoleKeyOnTheMainMenuDropsAConsoleThatRunsWhatIsTyped) {
    mDriver->TypeKey(SDL_SCANCODE_KP_ENTER);
    ASSERT_TRUE(mDriver->FramesUntil(
        [this] {
            return Open() == std::vector<std::string>{"MAIN", "CONSOLE"};
        },
        5))
        << mLog.Text();
    mDriver->Frame();
    EXPECT_EQ(mDriver->Pixel(600, 60), kConsoleStrip) << std::hex << mDriver->Pixel(600, 60);
    EXPECT_EQ(mDriver->CountPixels(0, 0, 640, 120, kConsoleStrip) > 640 * 100, true)
        << "the strip spans the top";
    EXPECT_NE(mDriver->Pixel(600, 200), kConsoleStrip) << "and ends 120 pixels down";

    TsPushSdlText("gXHelp");
    // The frame that takes the text is drawn before it; the next one shows it.
    mDriver->Frame();
    mDriver->Frame();
    mDriver->WritePng("console_typed");
    EXPECT_EQ(Text({"CONSOLE", "EDIT"}), "gXHelp");
    EXPECT_GT(GlyphsOnStrip({"CONSOLE", "EDIT"}), 20) << "the typed text drawn";
    Press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    mDriver->WritePng("console_output");
    EXPECT_EQ(Text({"CONSOLE", "EDIT"}), "");
    EXPECT_EQ(Text({"CONSOLE", "LINE4"}), ">  gXHelp = false") << mLog.Text();
    EXPECT_GT(GlyphsOnStrip({"CONSOLE", "LINE4"}), 40) << "the output drawn";
    EXPECT_EQ(GlyphsOnStrip({"CONSOLE", "LINE0"}), 0) << "no bare prompt where there is no line";

    Command("gXHelp true");
    mDriver->Frame();
    mDriver->WritePng("console_help");
    EXPECT_TRUE(mDriver->Find({"CONSOLE", "COMMANDHELP"})->HasState(KvComponent::kVisible));
    EXPECT_EQ(mDriver->Pixel(600, 300), kConsoleStrip) << "the strip 200 pixels taller";
    EXPECT_GT(GlyphsOnStrip({"CONSOLE", "COMMANDHELP", "HELP0"}), 20) << "the first command named";

    Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"MAIN"}; }, 5))
        << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"MAIN", "CREDITS"})) << "the menu's keys and pointer are the menu's still";
    EXPECT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"CREDITS"}; }, 5));
}

// The credits: the first slide fills the display, the lines rise a pixel each 50 ms step with the
// first title's glyphs where the scroll puts them, the music is "Credits.wav", and a click leaves.
TEST_F(ShellConsoleCreditsGameTest, TheCreditsFillTheDisplayLiftTheirLinesAndPlayTheirMusic) {
    ASSERT_TRUE(mDriver->Click({"MAIN", "CREDITS"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"CREDITS"}; }, 5))
        << mLog.Text();
    auto* credits = dynamic_cast<UICredits*>(mDriver->Find({"CREDITS"}));
    ASSERT_NE(credits, nullptr);
    // The arrow, white too, out of the credits' column.
    ASSERT_TRUE(mDriver->MoveTo(600, 440));
    while (credits->GetScrollY() > 400) {
        mDriver->Frame(50);
    }
    mDriver->WritePng("credits_first_slide");
    EXPECT_TRUE(Near(mDriver->Pixel(600, 240), kFirstSlide, 8)) << std::hex << mDriver->Pixel(600, 240);
    EXPECT_TRUE(Near(mDriver->Pixel(500, 100), kFirstSlide, 8)) << std::hex << mDriver->Pixel(500, 100);
    EXPECT_LT(mDriver->Pixel(600, 2) & 0xFF, 0x20u) << "the top edge fades to black";
    const int32_t first = TopWhiteRow();
    EXPECT_GE(first, credits->GetScrollY()) << "the title's glyphs start on its line";
    EXPECT_LE(first, credits->GetScrollY() + 2);
    for (int32_t step = 0; step < 20; ++step) {
        mDriver->Frame(50);
    }
    mDriver->WritePng("credits_lifted");
    EXPECT_EQ(TopWhiteRow(), first - 20) << "twenty steps, twenty pixels";
    EXPECT_FALSE(credits->IsCrossFading()) << "still the first slide";

    const SoundTrack* music = gOruSoundMgr->GetTracks().GetCurrent();
    ASSERT_NE(music, nullptr) << mLog.Text();
    EXPECT_EQ(std::string(music->GetName().Chars()), UICredits::kMusic);
    double level = 0.0;
    const double pitch = HeardPitch(&level);
    EXPECT_GT(level, 0.05) << mLog.Text();
    EXPECT_NEAR(pitch, FilePitch(UICredits::kMusic), 15.0);

    TsPushSdlButton(SDL_BUTTON_LEFT, true);
    mDriver->Frame();
    TsPushSdlButton(SDL_BUTTON_LEFT, false);
    EXPECT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"MAIN"}; }, 10))
        << mLog.Text();
}

} // namespace
