#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/objects/clock.h"
#include "testsupport/display/ui_frame.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/container.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"

// The screen, shown, as the only child of a root of the frame's size written to a file with the
// palette of table 0, read back into `root` through the factory, laid out and its graphics made.
inline void TsLoadUIScreen(std::unique_ptr<KvComponent> screen, const std::vector<uint32_t>& palette,
                           uint32_t width, uint32_t height, std::unique_ptr<KvRootContainer>& root,
                           const TsLogCapture& log) {
    std::vector<uint8_t> bytes;
    {
        KvRootContainer written;
        written.SetStateWord(0x13);
        written.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
        written.AddChild(std::move(screen));
        bytes = KvUIFileBytes(written, *TsUIPalette(palette));
    }
    root = std::make_unique<KvRootContainer>();
    ASSERT_TRUE(TsReadUIFile(bytes, *root, UIColorPalette::Instance())) << log.Text();
    ASSERT_EQ(root->Initialize(), 0);
    root->UpdateLayout();
    root->CreateGraphics();
}

// The decorations and skins as a player sees them: a screen written as a UI file, read back
// through the factory and drawn off-screen over black on the fake clock, read back by pixels.
class TsSkinDrawTest : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kHeight = 240;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mFrame.Open(mFrameWidth, mFrameHeight, &error))
            << "no off-screen OpenGL renderer: " << error;
        mClock.Initialize();
        gKvClock = &mClock;
    }
    void TearDown() override {
        mRoot.reset();
        gKvClock = nullptr;
        FontMgr::Destroy();
        UIColorPalette::Destroy();
    }

    // The screen loaded, then shown as a container shows it.
    void Load(std::unique_ptr<KvComponent> screen, const std::vector<uint32_t>& palette) {
        mFrame.ScanSources();
        ASSERT_NO_FATAL_FAILURE(
            TsLoadUIScreen(std::move(screen), palette, mFrameWidth, mFrameHeight, mRoot, mLog));
        mRoot->RestoreGraphics();
    }
    static std::unique_ptr<KvComponent> Screen() {
        auto screen = TsUIComponent(kUIType_Container, "MAIN", 0, 0, kWidth, kHeight);
        screen->SetStateWord(0x13);
        return screen;
    }
    KvComponent* Find(const char16_t* name) const {
        return mRoot->GetChild(0)->AsContainer()->FindChild(name);
    }
    // One frame after `ms` of the clock, written as "<tag>.png" when frames are dumped.
    void Frame(uint32_t ms, const std::string& tag = "") {
        mTime.AdvanceMs(ms);
        mClock.Update();
        mFrame.BeginFrame();
        mRoot->UpdateFrame();
        if (!tag.empty()) {
            mFrame.Dump(tag);
        }
    }
    uint32_t At(int32_t x, int32_t y) const {
        return mFrame.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }

    // A fixture drawing a whole display sets these before SetUp.
    uint32_t mFrameWidth = kWidth;
    uint32_t mFrameHeight = kHeight;
    TsLogCapture mLog;
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsUIFrame mFrame;
    std::unique_ptr<KvRootContainer> mRoot;
};

// A picture of solid rectangles, ARGB, over a background colour.
struct TsSkinCell {
    uint32_t left, top, right, bottom, argb;
};
inline std::vector<uint32_t> TsSkinPicture(uint32_t width, uint32_t height, uint32_t background,
                                           const std::vector<TsSkinCell>& cells) {
    std::vector<uint32_t> texels(size_t{width} * height, background);
    for (const TsSkinCell& cell : cells) {
        for (uint32_t y = cell.top; y < cell.bottom && y < height; ++y) {
            for (uint32_t x = cell.left; x < cell.right && x < width; ++x) {
                texels[size_t{y} * width + x] = cell.argb;
            }
        }
    }
    return texels;
}
