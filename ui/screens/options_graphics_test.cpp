/*
 * Drives the graphics page of the options screen by clicking its controls by name, and checks what
 * the controls show, what the screen's working copy and the live options hold, and what a
 * recording display double was told. The page lists the modes of the adapter, so a renderer on an
 * off-screen context becomes the global one before the options world is built. A typical pass
 * writes the live options, opens the screen, clicks, reads the working copy, and leaves by CANCEL,
 * which drops the edits, or by ACCEPT, which applies them. The fixture's world and display are
 * shared by the cases of one test, so loops reset the settings they depend on and clear the
 * recorded calls before the step they measure.
 */
#include "ui/screens/options_graphics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/device/gl_renderer.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/display_double.h"
#include "testsupport/ui/options_test_fixture.h"
#include "ui/controls/selector.h"

namespace {

using Texts = std::vector<std::string>;

// The adapter of the tests: 16-bit formats carry a 16-bit depth buffer only, the 32-bit one every
// depth.
class OptGfxDisplays final : public TsDisplayDouble {
public:
    // For a 16-bit back format both conditions must hold: R5G6B5 with a 24-bit depth is refused
    // without asking the base double, while R5G6B5 with D16 still needs the base double's
    // agreement. This refusal is what turns the 32- and 24-bit depth radios off for 16-bit modes
    // in the tests below.
    bool SupportsDepthFormat(uint32_t display, uint32_t backFormat, uint32_t depthFormat) const override {
        if (backFormat == kKvFormatR5G6B5 || backFormat == kKvFormatX1R5G5B5) {
            return depthFormat == kKvFormatD16 &&
                   TsDisplayDouble::SupportsDepthFormat(display, backFormat, depthFormat);
        }
        return TsDisplayDouble::SupportsDepthFormat(display, backFormat, depthFormat);
    }
};

// The renderer off-screen on the test adapter, there before the options screen builds its list.
class OptGfxRenderer {
public:
    // A constructor cannot use the fatal ASSERT macros, since they return from the function, so
    // failures here are EXPECTs and the test goes on.
    OptGfxRenderer() {
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        EXPECT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        // The modes are out of order, hold 800 x 600 in two 16-bit formats, and include one only
        // 400 high. Ten entries therefore give eight rows: one fewer for the repeated 16-bit size
        // and one fewer for the low mode.
        mDisplays.mDisplays[0].mModes = {
            {1280, 1024, kKvFormatX8R8G8B8, 60}, {640, 480, kKvFormatR5G6B5, 60},
            {800, 600, kKvFormatX8R8G8B8, 60},   {1024, 768, kKvFormatR5G6B5, 60},
            {800, 600, kKvFormatR5G6B5, 60},     {800, 600, kKvFormatX1R5G5B5, 60},
            {640, 480, kKvFormatX8R8G8B8, 60},   {1024, 768, kKvFormatX8R8G8B8, 60},
            {1280, 1024, kKvFormatR5G6B5, 60},   {720, 400, kKvFormatR5G6B5, 60},
        };
        mRenderer = std::make_unique<KvGLRenderer>(64, 48, context);
        mRenderer->SetDisplayQuery(&mDisplays);
        // The check of the context comes first, so Create is not called without one and the
        // expectation simply fails.
        EXPECT_TRUE(context && mRenderer->Create(nullptr, KvGLRenderer::kOffscreen));
        // The earlier global renderer is kept so that the destructor can put it back for whatever
        // runs after this test.
        mPrevious = gKvRenderer;
        gKvRenderer = mRenderer.get();
    }
    ~OptGfxRenderer() {
        // The global is put back before the renderer is destroyed, so it never names a destroyed
        // one.
        gKvRenderer = mPrevious;
        mRenderer->Destroy();
    }
    OptGfxRenderer(const OptGfxRenderer&) = delete;
    OptGfxRenderer& operator=(const OptGfxRenderer&) = delete;

    // Declared before mRenderer and so destroyed after it: the renderer was given this member's
    // address as its display query.
    OptGfxDisplays mDisplays;
    std::unique_ptr<KvGLRenderer> mRenderer;

private:
    KvRenderer* mPrevious = nullptr;
};

class OptionsGraphicsTest : public ::testing::Test {
protected:
    // The display double gets the same renderer that the global names, so the page and the display
    // work on one device.
    OptionsGraphicsTest() { mWorld.mDisplay.mRenderer = mGpu.mRenderer.get(); }

    const UIOptionsGraphics& Page() const { return mWorld.mScreen->GetGraphicsPage(); }
    // A fatal failure in here returns from this helper only, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE as well.
    void OpenOnGraphics() {
        mWorld.OpenFromMain();
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_GRAPHICS"}));
    }
    void Press(const char16_t* button) { mWorld.Click({u"GRAPHICS", button}); }
    std::string Shown(const char16_t* text) { return mWorld.Text({u"GRAPHICS", text}); }
    KvComponent* Row(int32_t slot) {
        const std::u16string row = TsUnits(KvWString(("MODE" + std::to_string(slot)).c_str()));
        return mWorld.Find({u"GRAPHICS", u"GRAPHICS_BOX", u"GRAPHICS_LIST", row.c_str()});
    }
    // Returned by value, so a test can keep the first ramp and compare it after later ramps have
    // replaced the recorded one.
    std::vector<uint16_t> Ramp() const { return mGpu.mDisplays.mLastRamp; }
    // Walks down from the screen one name at a time, for paths held in a table. A missing name, or
    // a step into something that is no container, makes the pointer null for the rest of the walk,
    // and the assertion then reports it. The click goes through the parent of the control found.
    void ClickPath(const std::vector<const char16_t*>& path) {
        KvComponent* at = mWorld.mScreen;
        for (const char16_t* name : path) {
            KvContainer* container = at ? at->AsContainer() : nullptr;
            at = container ? container->FindChild(name) : nullptr;
        }
        ASSERT_NE(at, nullptr);
        at->GetParent()->ClickChild(at);
    }

    // The order of these two members matters: mGpu is built first, so the global renderer is set
    // while OptionsWorld is constructed, and it is destroyed last, so it is still there while the
    // world is taken down.
    OptGfxRenderer mGpu;
    OptionsWorld mWorld;
};

// The adapter's modes at least 480 high, each once, every 16-bit one before the 32-bit ones; a
// stored mode the adapter lacks selects the first, which the working copy takes; the depth radios
// the mode's format cannot carry are off.
TEST_F(OptionsGraphicsTest, TheModesListTheAdaptersOwnByDepthAndTheirFormatsDepths) {
    const Texts listed = {"640 x 480, 16-bit",   "800 x 600, 16-bit",  "1024 x 768, 16-bit",
                          "1280 x 1024, 16-bit", "640 x 480, 32-bit",  "800 x 600, 32-bit",
                          "1024 x 768, 32-bit",  "1280 x 1024, 32-bit"};
    Texts texts;
    for (const KvWString& text : Page().GetModeTexts()) {
        texts.push_back(TsText(text.ToKvString()));
    }
    EXPECT_EQ(texts, listed);
    // Here index is the place in the whole list and firstShown the list's page offset; the kept
    // values are those of the working copy after the screen opened.
    struct Case {
        const char* what;
        uint16_t width, height, bits;
        int32_t index;
        int32_t firstShown;
        const char* selectedRow;
        uint16_t keptWidth, keptBits;
        bool depth32, depth24;
    };
    // In the second case index 7 with page offset 2 puts the selected row in slot 5. The last two
    // cases name modes that are not in the list, so they fall back to index 0 and the working copy
    // changes to 640 wide at 16 bits.
    const Case cases[] = {
        {"a 16-bit mode listed", 800, 600, 16, 1, 0, "800 x 600, 16-bit", 800, 16, false, false},
        {"the last 32-bit mode, past the first page", 1280, 1024, 32, 7, 2, "1280 x 1024, 32-bit", 1280, 32,
         true, true},
        {"a mode the adapter lacks", 1600, 1200, 32, 0, 0, "640 x 480, 16-bit", 640, 16, false, false},
        {"a 720 x 400 mode, too low to be listed", 720, 400, 16, 0, 0, "640 x 480, 16-bit", 640, 16, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OruOptions& live = mWorld.Live();
        live.mVideoWidth = c.width;
        live.mVideoHeight = c.height;
        live.mVideoBitDepth = c.bits;
        ASSERT_NO_FATAL_FAILURE(OpenOnGraphics());
        EXPECT_EQ(Page().GetModeIndex(), c.index);
        EXPECT_EQ(Page().GetModeList()->mPageOffset, c.firstShown);
        // The cursor counts slots on the visible page, not places in the list, so the row's
        // control is named after the cursor: MODE5 for index 7 at offset 2.
        const int32_t cursor = Page().GetModeList()->mCursor;
        EXPECT_EQ(mWorld.Text({u"GRAPHICS", u"GRAPHICS_BOX", u"GRAPHICS_LIST",
                               TsUnits(KvWString(("MODE" + std::to_string(cursor)).c_str())).c_str()}),
                  c.selectedRow);
        const OruOptions& edit = *mWorld.mScreen->GetEditOptions();
        EXPECT_EQ(edit.mVideoWidth, c.keptWidth);
        EXPECT_EQ(edit.mVideoBitDepth, c.keptBits);
        // The radios run from deep to shallow: Z_DETAIL0 is 32 bits, Z_DETAIL1 is 24 and Z_DETAIL2
        // is 16.
        EXPECT_EQ(mWorld.Enabled({u"GRAPHICS", u"Z_DETAIL0"}), c.depth32);
        EXPECT_EQ(mWorld.Enabled({u"GRAPHICS", u"Z_DETAIL1"}), c.depth24);
        EXPECT_TRUE(mWorld.Enabled({u"GRAPHICS", u"Z_DETAIL2"})) << "16 bits always";
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"CANCEL"}));
    }
    // A row chosen gives the copy its mode and its depths; the depth chosen stays as it was.
    mWorld.Live().mZBufferBits = 32;
    mWorld.Live().mVideoWidth = 640;
    mWorld.Live().mVideoHeight = 480;
    mWorld.Live().mVideoBitDepth = 32;
    ASSERT_NO_FATAL_FAILURE(OpenOnGraphics());
    EXPECT_TRUE(mWorld.On({u"GRAPHICS", u"Z_DETAIL0"}));
    // The third row of the list is 1024 x 768 at 16 bits, so this click changes the size and the
    // colour depth together.
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GRAPHICS", u"GRAPHICS_BOX", u"GRAPHICS_LIST", u"MODE2"}));
    const OruOptions& edit = *mWorld.mScreen->GetEditOptions();
    EXPECT_EQ(edit.mVideoWidth, 1024);
    EXPECT_EQ(edit.mVideoHeight, 768);
    EXPECT_EQ(edit.mVideoBitDepth, 16);
    EXPECT_FALSE(mWorld.Enabled({u"GRAPHICS", u"Z_DETAIL0"}));
    // Choosing a mode does not write the depth: the copy still holds 32 although that radio is now
    // off, until the click on Z_DETAIL2 below makes it 16.
    EXPECT_EQ(edit.mZBufferBits, 32);
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GRAPHICS", u"Z_DETAIL2"}));
    EXPECT_EQ(edit.mZBufferBits, 16);
}

// The gamma steps by tens within 10 and 90, each press a ramp on the display at once, and Back
// puts the first ramp back; the bullet holes step by one within 0 and 200.
TEST_F(OptionsGraphicsTest, GammaAndBulletHolesStepWithinTheirScalesAndBackRestoresTheRamp) {
    struct Case {
        float gamma;
        int32_t holes;
        std::vector<const char16_t*> presses;
        const char* gammaShown;
        const char* holesShown;
    };
    // Buttons ending in 0 step the gamma and those ending in 1 the bullet holes. From 0.5 one step
    // down shows 40 and two steps up show 70, while 0.1 down and 0.9 up stay at the ends of the
    // scale; the holes stay at 0 and 200 in the same way, and two steps down from 100 give 98.
    const Case cases[] = {
        {0.5f, 100, {u"BULLET_PREV0"}, "40", "100"},
        {0.1f, 100, {u"BULLET_PREV0"}, "10", "100"},
        {0.9f, 100, {u"BULLET_NEXT0"}, "90", "100"},
        {0.5f, 100, {u"BULLET_NEXT0", u"BULLET_NEXT0"}, "70", "100"},
        {0.5f, 0, {u"BULLET_PREV1"}, "50", "0"},
        {0.5f, 200, {u"BULLET_NEXT1"}, "50", "200"},
        {0.5f, 100, {u"BULLET_PREV1", u"BULLET_PREV1"}, "50", "98"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gammaShown) + " " + c.holesShown);
        mWorld.Live().mGamma = c.gamma;
        mWorld.Live().mBulletHoleMax = c.holes;
        ASSERT_NO_FATAL_FAILURE(OpenOnGraphics());
        const std::vector<uint16_t> first = Ramp();
        // Opening the page must already have sent a full ramp; without it the later comparisons
        // with the first ramp would prove nothing.
        ASSERT_EQ(first.size(), 256u) << "the display shows the copy's gamma";
        // Cleared after the page opened, so that the ramp sent by opening is not counted among the
        // presses.
        mWorld.mDisplay.mGammas.clear();
        size_t gammaPresses = 0;
        for (const char16_t* press : c.presses) {
            Press(press);
            // Only names ending in 0 belong to the gamma. A press at the end of the scale counts
            // too, since it sends a ramp even though the value stays.
            gammaPresses += std::u16string(press).back() == u'0' ? 1 : 0;
        }
        EXPECT_EQ(Shown(u"BULLET_TEXT0"), c.gammaShown);
        EXPECT_EQ(Shown(u"BULLET_TEXT1"), c.holesShown);
        EXPECT_EQ(mWorld.mDisplay.mGammas.size(), gammaPresses) << "each press sends its ramp";
        const OruOptions& edit = *mWorld.mScreen->GetEditOptions();
        // The text shows hundredths, so "40" stands for 0.4 in the working copy.
        EXPECT_FLOAT_EQ(edit.mGamma, std::stof(c.gammaShown) * 0.01f);
        EXPECT_EQ(edit.mBulletHoleMax, std::stoi(c.holesShown));
        // The half added before the cast rounds to the nearest whole, so a product a hair under 90
        // still reads as 90. The ramp must differ only when the shown gamma differs from the
        // stored one; at the ends of the scale, and when just the holes were stepped, it must
        // equal the first.
        if (std::string(c.gammaShown) != std::to_string(static_cast<int>(c.gamma * 100.0f + 0.5f))) {
            EXPECT_NE(Ramp(), first) << "the display shows the gamma chosen";
        } else {
            EXPECT_EQ(Ramp(), first);
        }
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"CANCEL"}));
        EXPECT_EQ(Ramp(), first) << "Back shows the live gamma again";
        EXPECT_FLOAT_EQ(mWorld.Live().mGamma, c.gamma);
    }
}

// A stored detail that names no radio of its group selects the group's first; a depth other than
// 32 and 24 selects 16 bits.
TEST_F(OptionsGraphicsTest, AStoredDetailOffItsRadiosSelectsTheGroupsFirst) {
    OruOptions& live = mWorld.Live();
    // One value lies above its group's radios and one below, while the tree detail of 1 names a
    // radio and must come through unchanged.
    live.mLevelTextureDetail = 7;
    live.mParticleDetail = -2;
    live.mTreeModelDetail = 1;
    live.mZBufferBits = 8;
    live.mVideoBitDepth = 32;
    ASSERT_NO_FATAL_FAILURE(OpenOnGraphics());
    EXPECT_TRUE(mWorld.On({u"GRAPHICS", u"GRAPHICS_BOX3", u"MAP_DETAIL0"}));
    EXPECT_TRUE(mWorld.On({u"GRAPHICS", u"PART_DETAIL0"}));
    EXPECT_TRUE(mWorld.On({u"GRAPHICS", u"GRAPHICS_BOX4", u"TREE_DETAIL1"}));
    EXPECT_TRUE(mWorld.On({u"GRAPHICS", u"Z_DETAIL2"}));
    const OruOptions& edit = *mWorld.mScreen->GetEditOptions();
    // The fallback is written into the working copy and not merely shown: 7 and -2 both become 0,
    // and the depth of 8 becomes 16.
    EXPECT_EQ(edit.mLevelTextureDetail, 0);
    EXPECT_EQ(edit.mParticleDetail, 0);
    EXPECT_EQ(edit.mTreeModelDetail, 1);
    EXPECT_EQ(edit.mZBufferBits, 16);
}

// ACCEPT makes again at once the textures whose settings changed: a new mip-mapping takes the
// level, character and effect details with it; a new particle detail is told to the effects once.
TEST_F(OptionsGraphicsTest, AcceptReappliesTheTextureSettingsThatChangedAndTellsTheParticleDetail) {
    // Each click is a path from the screen down to a control, textures lists the calls the display
    // should record in order, and a particleDetail of -1 means that no message is expected.
    struct Case {
        const char* what;
        std::vector<std::vector<const char16_t*>> clicks;
        Texts textures;
        int32_t particleDetail;
    };
    // In the recorded text the first number is the kind of texture (0 level, 1 character, 2
    // effect) and the second its detail. The calls follow that order and not the order of the
    // clicks: the effects are clicked before the characters, yet the character call is expected
    // first.
    const Case cases[] = {
        {"nothing changed", {}, {}, -1},
        {"mip-mapping alone",
         {{u"GRAPHICS", u"MIPMAP"}},
         {"mip on", "detail 0 2 reload", "detail 1 2 reload", "detail 2 2 reload"},
         -1},
        {"the level detail", {{u"GRAPHICS", u"GRAPHICS_BOX3", u"MAP_DETAIL1"}}, {"detail 0 1 reload"}, -1},
        {"the effects' and the characters' details",
         {{u"GRAPHICS", u"GRAPHICS_BOX3", u"EFF_DETAIL0"}, {u"GRAPHICS", u"GRAPHICS_BOX3", u"CHAR_DETAIL1"}},
         {"detail 1 1 reload", "detail 2 0 reload"},
         -1},
        {"compression", {{u"GRAPHICS", u"COMPRESS_TEX"}}, {"compress off"}, -1},
        {"the particle detail", {{u"GRAPHICS", u"PART_DETAIL1"}}, {}, 1},
        {"shadows and models wait for the display",
         {{u"GRAPHICS", u"GRAPHICS_BOX2", u"VEH_SHADOWS2"}, {u"GRAPHICS", u"GRAPHICS_BOX4", u"TREE_DETAIL0"}},
         {},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OruOptions& live = mWorld.Live();
        // Set again for every case, because ACCEPT stores its edits in the live options: without
        // this the mip-mapping case would leave its setting switched on for the cases after it.
        live.mDefaultMipMapping = 0;
        live.mCompressTextures = 1;
        live.mLevelTextureDetail = 2;
        live.mCharacterTextureDetail = 2;
        live.mEffectTextureDetail = 2;
        live.mParticleDetail = 2;
        ASSERT_NO_FATAL_FAILURE(OpenOnGraphics());
        for (const auto& click : c.clicks) {
            ASSERT_NO_FATAL_FAILURE(ClickPath(click));
        }
        // Cleared just before ACCEPT, so that anything recorded while opening or clicking does not
        // count.
        mWorld.mDisplay.mTextures.clear();
        mWorld.mMessages.Clear();
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
        EXPECT_EQ(mWorld.mDisplay.mTextures, c.textures);
        const std::vector<const TsRecordedMessage*> details = mWorld.mMessages.WithId(kMsgID_EffectsDetail);
        if (c.particleDetail < 0) {
            EXPECT_TRUE(details.empty());
        } else {
            // The count is asserted fatally because the checks below index the first message.
            ASSERT_EQ(details.size(), 1u);
            ASSERT_EQ(details[0]->ParamCount(), 1);
            EXPECT_EQ(details[0]->ParamClassId(0), kClassId_KvULong);
            EXPECT_EQ(details[0]->Param(0)->GetULong(), static_cast<uint32_t>(c.particleDetail));
        }
    }
}

// In a mission the mip-mapping cannot change, and shows it in its own colour; in the shell it is
// drawn as any text and flips.
TEST_F(OptionsGraphicsTest, DuringAMissionMipMappingIsFixedAndDrawnInItsOwnColour) {
    for (const bool mission : {true, false}) {
        SCOPED_TRACE(mission);
        // The state word and the menu the screen is opened from change together, and both are set
        // before the page is shown.
        mWorld.mState.mWord = mission ? kOptMissionWord : kOptShellWord;
        mWorld.Live().mDefaultMipMapping = 0;
        mWorld.Open(mission ? "ACTION_MENU" : "MAIN");
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_GRAPHICS"}));
        const auto* mipMap = dynamic_cast<const UITextComponent*>(mWorld.Find({u"GRAPHICS", u"MIPMAP"}));
        ASSERT_NE(mipMap, nullptr);
        // Every state has the same colour, 9 in a mission and 3 in the shell, so no change of
        // state alters how the text is drawn.
        for (uint32_t i = 0; i < UITextComponent::kStateColors; ++i) {
            EXPECT_EQ(mipMap->GetStateColorRef(i), mission ? 9u : 3u) << i;
        }
        // The same click is made in both passes: in a mission the toggle and the working copy stay
        // at 0, in the shell both go to 1.
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GRAPHICS", u"MIPMAP"}));
        EXPECT_EQ(mWorld.On({u"GRAPHICS", u"MIPMAP"}), !mission);
        EXPECT_EQ(mWorld.mScreen->GetEditOptions()->mDefaultMipMapping, mission ? 0 : 1);
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"CANCEL"}));
        // Closes what is open, so that the next pass starts from its own menu.
        mWorld.mRoot.CloseAllScreens();
    }
}

// In a mission ACCEPT sets the new mode at once; one the display refuses leaves the options
// naming the mode it shows.
TEST_F(OptionsGraphicsTest, AModeTheDisplayRefusesIsNotKept) {
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        mWorld.mState.mWord = kOptMissionWord;
        OruOptions& live = mWorld.Live();
        // Both passes start from 640 x 480 at 16 bits, since the accepted pass leaves another mode
        // in the live options.
        live.mVideoWidth = 640;
        live.mVideoHeight = 480;
        live.mVideoBitDepth = 16;
        // Decides how the display double answers a request for a mode; the record is emptied so
        // that the second pass sees just its own request.
        mWorld.mDisplay.mTakesModes = takes;
        mWorld.mDisplay.mModes.clear();
        mWorld.Open("ACTION_MENU");
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_GRAPHICS"}));
        // With the first row selected the list is at its top, so MODE5 is the sixth entry, 800 x
        // 600 at 32 bits.
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GRAPHICS", u"GRAPHICS_BOX", u"GRAPHICS_LIST", u"MODE5"}));
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
        // The display is asked once in both passes; the refusal shows in what is kept, not in
        // whether it was asked.
        EXPECT_EQ(mWorld.mDisplay.mModes, Texts{"800x600"});
        EXPECT_EQ(live.mVideoWidth, takes ? 800 : 640);
        EXPECT_EQ(live.mVideoBitDepth, takes ? 32 : 16);
        // The written file must agree with the live options, so after a refusal it has to name 640
        // and not the width that was clicked.
        EXPECT_NE(mWorld.SavedFile().find(std::string("Width = \"") + (takes ? "800" : "640") + "\""),
                  std::string::npos)
            << mWorld.SavedFile();
        mWorld.mRoot.CloseAllScreens();
    }
}

} // namespace
