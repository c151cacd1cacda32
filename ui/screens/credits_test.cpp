#include "ui/screens/credits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_vertex.h"
#include "render/objects/scene_object.h"
#include "render/renderer/flat_draw_host.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"

namespace {

using Kind = UICredits::Placed::Kind;

std::string Narrow(const KvWString& text) {
    const KvString narrow = text.ToKvString();
    return narrow.Chars() ? narrow.Chars() : "";
}

// The credits under a root on the fake clock, their tables the test's, the fonts' fourth one
// 15 pixels a line with 5-pixel lower-case letters, pictures made by a recording texture manager.
class UICreditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        mTextures = mRenderer.UseFakeTextures();
        mTextures->mRefuse.push_back("missing.kvb");
        gKvRenderer = &mRenderer;
        FontMgr::Destroy();
        FontMgr& fonts = FontMgr::Instance();
        fonts.Initialize(1024);
        auto set = std::make_unique<KvGlyphSet>();
        FontMgr::SetGlyphSetLayout(*set);
        for (char16_t c = u'a'; c <= u'z'; ++c) {
            set->mGlyphs.push_back({c, 0, 5});
        }
        fonts.AddGlyphSet(std::move(set));
        for (int32_t i = 0; i < 4; ++i) {
            KvFont font;
            font.SetDefaults();
            font.mScaleY = i == UICredits::kFont ? 1.5f : 1.0f;
            fonts.AddFont(font);
        }
        mClock.Initialize();
        gKvClock = &mClock;
        gKvRootContainer = &mRoot;
        mMessages.SetPassThrough(true);
        mRoot.SetStateWord(0x93);
        mRoot.SetName(KvWString("ROOT"));
        mRoot.SetSize(640, 480);
        mRoot.AddChild(TsUIComponent(UICredits::kUIType, "CREDITS", 0x92u));
        mCredits = dynamic_cast<UICredits*>(mRoot.FindChildA("CREDITS"));
        ASSERT_NE(mCredits, nullptr);
        ASSERT_EQ(mRoot.Initialize(), 0);
        SetTables({"a"}, {"one.kvb", "two.kvb", "three.kvb"});
    }
    void TearDown() override {
        mRoot.CloseAllScreens();
        DestroyStrMgr();
        FontMgr::Destroy();
        gKvRootContainer = nullptr;
        gKvClock = nullptr;
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }
    // Tables 42 (the lines) and 43 (the slides), and the screen's graphics made from them.
    void SetTables(const std::vector<std::string>& lines, const std::vector<std::string>& slides) {
        std::vector<KvStrMgr::TableSource> tables(44);
        for (const std::string& line : lines) {
            tables[UICredits::kLinesTable].mEntries.push_back({KvWString(line.c_str()), 0});
        }
        for (const std::string& slide : slides) {
            tables[UICredits::kSlidesTable].mEntries.push_back({KvWString(slide.c_str()), 0});
        }
        KvBinaryWriter out;
        KvStrMgr::WriteBinary(out, tables, {});
        const std::vector<uint8_t> bytes = out.Take();
        mFolder.Write("strings.res", std::string(bytes.begin(), bytes.end()));
        DestroyStrMgr();
        CreateStrMgr();
        ASSERT_TRUE(GetStrMgr()->LoadBinary(mFolder.File("strings.res").c_str()));
        mCredits->CreateGraphics();
    }
    void Show() {
        KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
        open->AddParam(KvUIStr::CreateWith(KvWString("")));
        open->AddParam(KvUIStr::CreateWith(KvWString("CREDITS")));
        open->AddBool(false);
        mMessages.Post(open, 0);
        open->RemoveRef();
    }
    // One frame after `ns` of the fake clock.
    void Frame(uint64_t ns) {
        mTime.AdvanceNs(ns);
        mClock.Update();
        mCredits->Update();
    }
    bool Open() const { return mRoot.IsScreenOpen(u"CREDITS"); }

    TsLogCapture mLog;
    TsTempDir mFolder;
    TsFakeTimeSource mTime{3000000000ull};
    KvClock mClock;
    TsRecordingMessageMgr mMessages;
    TsFakeSoundMgr mSound;
    TsRecordingRenderer mRenderer;
    TsFakeTextureMgr* mTextures = nullptr;
    KvRootContainer mRoot;
    UICredits* mCredits = nullptr;
};

// The text rises 20 pixels a second, at most one a frame, at any of these frame rates.
TEST_F(UICreditsTest, TheTextRisesTwentyPixelsASecondAtEveryFrameRate) {
    for (const uint64_t fps : {60u, 20u, 100u}) {
        SCOPED_TRACE(std::to_string(fps) + " frames a second");
        mRoot.CloseAllScreens();
        Show();
        ASSERT_EQ(mCredits->GetScrollY(), UICredits::kStartY);
        const uint64_t frame = (1000000000ull + fps / 2) / fps;
        int32_t before = mCredits->GetScrollY();
        for (uint64_t i = 0; i < 3 * fps; ++i) {
            Frame(frame);
            EXPECT_LE(before - mCredits->GetScrollY(), 1) << "frame " << i;
            before = mCredits->GetScrollY();
        }
        EXPECT_EQ(UICredits::kStartY - mCredits->GetScrollY(), 60);
    }
}

// A slide is shown alone for 6.0 s and cross-fades into the next over 1.5 s; three slides run
// round, and the music starts with the screen.
TEST_F(UICreditsTest, EachSlideShowsSixSecondsThenCrossFadesIntoTheNextInTurn) {
    SetTables(std::vector<std::string>(100, "a"), {"one.kvb", "two.kvb", "three.kvb"});
    Show();
    EXPECT_EQ(mSound.mMusic, std::vector<std::string>{"play Credits.wav -1 fade"});
    const struct {
        uint32_t atMs;
        int32_t slide;
        int32_t next;
        bool fading;
        float fade;
    } steps[] = {{5950, 0, 1, false, 0.0f},   {6000, 0, 1, true, 0.0f},  {6750, 0, 1, true, 0.5f},
                 {7450, 0, 1, true, 0.9667f}, {7500, 1, 2, false, 0.0f}, {15000, 2, 0, false, 0.0f},
                 {22500, 0, 1, false, 0.0f},  {28500, 0, 1, true, 0.0f}};
    uint32_t now = 0;
    for (const auto& step : steps) {
        for (; now < step.atMs; now += 50) {
            Frame(50000000ull);
        }
        SCOPED_TRACE(std::to_string(step.atMs) + " ms");
        EXPECT_EQ(mCredits->GetSlide(), step.slide);
        EXPECT_EQ(mCredits->GetNextSlide(), step.next);
        EXPECT_EQ(mCredits->IsCrossFading(), step.fading);
        EXPECT_NEAR(mCredits->GetCrossFade(), step.fade, 0.001f);
    }
}

// What each kind of line places and how far it moves the next: with a 15-pixel line, a gap is
// 22 pixels, a picture its height and a line, a title the text after its tag; a picture line
// without exactly four parts, or naming a picture there is none of, moves nothing.
TEST_F(UICreditsTest, EachKindOfLinePlacesWhatItSaysAndMovesTheNextLine) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<UICredits::Placed> placed;
        int32_t end;
    } cases[] = {
        {"two gaps", {"<br>", "<br>", "a"}, {{Kind::kText, KvWString("a"), 157, 524}}, 539},
        {"a title",
         {"<title>ab", "a"},
         {{Kind::kTitle, KvWString("ab"), 154, 480}, {Kind::kText, KvWString("a"), 157, 495}},
         510},
        {"an empty title",
         {"<title>", "a"},
         {{Kind::kTitle, KvWString(""), 160, 480}, {Kind::kText, KvWString("a"), 157, 495}},
         510},
        {"an empty line",
         {"", "a"},
         {{Kind::kText, KvWString(""), 160, 480}, {Kind::kText, KvWString("a"), 157, 495}},
         510},
        {"a picture",
         {"<image,pic.kvb,128,64>", "a"},
         {{Kind::kImage, KvWString("pic.kvb"), 96, 480}, {Kind::kText, KvWString("a"), 157, 559}},
         574},
        {"three parts", {"<image,pic.kvb,128>", "a"}, {{Kind::kText, KvWString("a"), 157, 480}}, 495},
        {"five parts", {"<image,pic.kvb,128,64,2>", "a"}, {{Kind::kText, KvWString("a"), 157, 480}}, 495},
        {"a missing picture",
         {"<image,missing.kvb,128,64>", "a"},
         {{Kind::kText, KvWString("a"), 157, 480}},
         495},
        {"a picture of no sense",
         {"<image,pic.kvb,128,99999999999>", "a"},
         {{Kind::kText, KvWString("a"), 157, 480}},
         495},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTables(c.lines, {"one.kvb", "two.kvb"});
        mRoot.CloseAllScreens();
        Show();
        std::vector<UICredits::Placed> placed;
        EXPECT_EQ(mCredits->LayOut(&placed), c.end);
        ASSERT_EQ(placed.size(), c.placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].mKind, c.placed[i].mKind) << i;
            EXPECT_EQ(Narrow(placed[i].mText), Narrow(c.placed[i].mText)) << i;
            EXPECT_EQ(placed[i].mX, c.placed[i].mX) << i;
            EXPECT_EQ(placed[i].mY, c.placed[i].mY) << i;
        }
    }
    const UICreditsImage* picture = mCredits->FindImage(KvWString("pic.kvb"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->mWidth, 128);
    EXPECT_EQ(picture->mHeight, 64);
    EXPECT_EQ(picture->mTextureWidth, 32) << "the texture's own size, for the part of it shown";
    size_t missing = 0;
    for (const std::string& line : mLog.Messages()) {
        missing += line.find("[missing.kvb]") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(missing, 1u) << mLog.Text();
}

// A picture named on two lines shows on both: a frame draws as much as with two pictures.
TEST_F(UICreditsTest, APictureNamedOnTwoLinesShowsOnEach) {
    TsUIDisplay display(640, 480);
    KvRendererFlatDrawHost host(&mRenderer);
    gIKvFlatDrawHost = &host;
    const auto drawsOfAFrame = [this](const std::vector<std::string>& lines) {
        SetTables(lines, {"one.kvb"});
        mRoot.CloseAllScreens();
        Show();
        // 15 s: both pictures well up in the display, the slide show where it was.
        for (int32_t i = 0; i < 300; ++i) {
            Frame(50000000ull);
        }
        mRenderer.mDevice.mCalls.clear();
        Frame(1);
        size_t draws = 0;
        for (const std::string& call : mRenderer.mDevice.mCalls) {
            draws += call.rfind("draw", 0) == 0 || call.rfind("indexed", 0) == 0 ? 1 : 0;
        }
        return draws;
    };
    const size_t same = drawsOfAFrame({"<image,pic.kvb,128,64>", "<image,pic.kvb,128,64>"});
    const size_t two = drawsOfAFrame({"<image,pic.kvb,128,64>", "<image,pic2.kvb,128,64>"});
    gIKvFlatDrawHost = &KvNullFlatDrawHost::Instance();
    EXPECT_GT(two, 0u);
    EXPECT_EQ(same, two);
}

// A mouse button, accept, back or the "BACK" control leave at once: the screen closes and the
// game goes back to the menu; another control leaves it alone.
TEST_F(UICreditsTest, AButtonAcceptBackOrBackLeaveAtOnce) {
    auto backButton = TsUIComponent(kUIType_TextButton, "BACK", KvComponent::kDefaultState);
    auto otherButton = TsUIComponent(kUIType_TextButton, "OTHER", KvComponent::kDefaultState);
    const struct {
        uint16_t id;
        KvComponent* control;
        bool leaves;
    } cases[] = {{kMsgID_ButtonUp, nullptr, true},
                 {kMsgID_RightButtonUp, nullptr, true},
                 {kMsgID_MiddleButtonUp, nullptr, true},
                 {kMsgID_Accept, nullptr, true},
                 {kMsgID_Back, nullptr, true},
                 {kMsgID_Activated, backButton.get(), true},
                 {kMsgID_Activated, otherButton.get(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        mRoot.CloseAllScreens();
        Show();
        mMessages.Clear();
        KvGameMessage* message = KvGameMessage::Create(c.id);
        if (c.control) {
            KvUIAddComponentParam(message, c.control);
            message->AddBool(false);
        } else if (c.id != kMsgID_Accept && c.id != kMsgID_Back) {
            message->AddLong(600);
            message->AddLong(400);
        }
        TsDeliver(*mCredits, message);
        EXPECT_EQ(Open(), !c.leaves);
        EXPECT_EQ(mMessages.Count(kMsgID_QuitToMenu), c.leaves ? 1u : 0u);
    }
}

// The credits end by themselves once the last line has gone over the top, and no sooner.
TEST_F(UICreditsTest, TheCreditsEndOnceTheLastLineIsAboveTheTop) {
    Show();
    int32_t frames = 0;
    while (Open() && frames < 1000) {
        Frame(50000000ull);
        ++frames;
    }
    // One 15-pixel line from y 480: its foot passes y 0 at the 496th pixel.
    EXPECT_EQ(frames, 496);
    EXPECT_FALSE(mCredits->IsScrolling());
    EXPECT_EQ(mMessages.Count(kMsgID_QuitToMenu), 1u);
}

// Shown again, the text starts over at the foot, the slide show goes on where it was, and the
// music starts again.
TEST_F(UICreditsTest, ASecondShowRestartsTheTextButNotTheSlides) {
    Show();
    for (int32_t i = 0; i < 160; ++i) {
        Frame(50000000ull);
    }
    ASSERT_EQ(mCredits->GetSlide(), 1);
    ASSERT_EQ(mCredits->GetScrollY(), UICredits::kStartY - 160);
    mRoot.CloseAllScreens();
    Show();
    EXPECT_EQ(mCredits->GetScrollY(), UICredits::kStartY);
    EXPECT_EQ(mCredits->GetSlide(), 1);
    EXPECT_EQ(mCredits->GetNextSlide(), 2);
    EXPECT_FALSE(mCredits->IsCrossFading());
    EXPECT_EQ(mSound.mMusic.size(), 2u);
}

} // namespace
