#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/files/file_data.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game_info_mgr.h"
#include "net/oru_network_mgr.h"
#include "platform/window/window.h"
#include "render/images/image.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The real game manager started in a folder holding a copy of the sample data.
class SampleTexturesGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    void TearDown() override { TsRunningGameTest::TearDown(); }
};

TEST_F(SampleTexturesGameTest, EverySampleTextureLoadsByItsBareNameThroughTheGamesDataSources) {
    ASSERT_EQ(StartGame("-autoserve"), 0);
    ASSERT_NE(GetFileData(), nullptr);
    struct Case {
        const char* name;
        bool refresh; // a KVB named without refresh would be read from the folder the game runs in
        KvImageFormat format;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"crate.kvb", true, kKvImageFormat_A4R4G4B4, 32, 32},
        {"flag.tga", false, kKvImageFormat_A4R4G4B4, 32, 16},
        {"panel.bmp", false, kKvImageFormat_Index8Pal16, 16, 16},
        {"sky.bmp", false, kKvImageFormat_R5G6B5, 16, 8},
    };
    for (const Case& c : cases) {
        KvImage image;
        ASSERT_TRUE(image.Load(KvFileName(c.name), c.refresh)) << c.name << "\n" << mLog.Text();
        EXPECT_EQ(image.mFormat, c.format) << c.name;
        EXPECT_EQ(image.mWidth, c.width) << c.name;
        EXPECT_EQ(image.mHeight, c.height) << c.name;
        EXPECT_TRUE(image.mFileName.Contains("\\data\\textures\\")) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(mRoot.File("data/textures/flag.kvb"))) << "the picture's copy";
    EXPECT_FALSE(mLog.Contains("Cannot read")) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("anywhere")) << mLog.Text();
}

} // namespace
