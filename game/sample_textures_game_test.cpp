/*
 * Loads the sample textures at three depths: as plain images, as surfaces shared by the texture
 * manager, and as GL textures under a memory budget. The first test starts the game with
 * -autoserve and reads the images directly; the others start it off-screen, so that there is a
 * renderer to ask. Surfaces are counted by reference, and each acquire needs its release unless
 * the renderer is left to clear up. Options and the texture budget must be set before the game
 * starts.
 */
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "foundation/files/file_data.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/window/window.h"
#include "render/device/gl_renderer.h"
#include "render/device/gl_streaming_queue.h"
#include "render/device/gl_texture_mgr.h"
#include "render/images/image.h"
#include "render/renderer/material_state.h"
#include "render/renderer/streaming_queue.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/palette.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The real game manager started in a folder holding a copy of the sample data.
class SampleTexturesGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        // The data is laid out before any test starts the game, and a test can still add files of
        // its own to the folder first.
        TsCopySampleData(mRoot);
        EnterFolder();
    }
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
        // The name passed in had no folder, so a folder in mFileName shows where the search found
        // the file.
        EXPECT_TRUE(image.mFileName.Contains("\\data\\textures\\")) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(mRoot.File("data/textures/flag.kvb"))) << "the picture's copy";
    EXPECT_FALSE(mLog.Contains("Cannot read")) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("anywhere")) << mLog.Text();
}

TEST_F(SampleTexturesGameTest, TheOffscreenGamesRendererSharesTheSampleTexturesAndPutsThemOnTheDevice) {
    // A fatal failure inside the helper only returns from the helper, so the macro is needed to
    // end the test before gKvRenderer is used.
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    ASSERT_NE(dynamic_cast<KvGLRenderer*>(gKvRenderer), nullptr) << mLog.Text();
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    ASSERT_NE(dynamic_cast<KvGLTextureMgr*>(textures), nullptr);

    struct Case {
        const char* name;
        KvSurfaceFormat format;
        uint32_t width, height;
        uint8_t alphaBlend;
    };
    const Case cases[] = {
        {"Data\\Textures\\Crate.kvb", kKvSurfaceFormat_A4R4G4B4, 32, 32, 0},
        // A TGA that says nothing of its alpha is drawn blended.
        {"data\\textures\\flag.tga", kKvSurfaceFormat_A4R4G4B4, 32, 16, 1},
        {"panel.bmp", kKvSurfaceFormat_P8, 16, 16, 0},
        {"sky.bmp", kKvSurfaceFormat_R5G6B5, 16, 8, 0},
    };
    std::vector<KvSurface*> surfaces;
    for (const Case& c : cases) {
        // The second argument comes back as the surface's mPerformanceType, 3 here, and
        // QueueSurfaces(3) below names the same type.
        KvSurface* surface = textures->AcquireSurface(KvFileName(c.name), 3, 1);
        ASSERT_NE(surface, nullptr) << c.name << "\n" << mLog.Text();
        EXPECT_EQ(surface->mFormat, c.format) << c.name;
        EXPECT_EQ(surface->mWidth, c.width) << c.name;
        EXPECT_EQ(surface->mHeight, c.height) << c.name;
        EXPECT_EQ(surface->mAlphaBlend, c.alphaBlend) << c.name;
        EXPECT_EQ(surface->mPerformanceType, 3u) << c.name;
        surfaces.push_back(surface);
    }
    // Letter case, folder and extension all differ from the first request, yet the same surface
    // comes back. It now holds two references.
    EXPECT_EQ(textures->AcquireSurface(KvFileName("CRATE.tga"), 3, 1), surfaces[0]) << "shared by base name";
    EXPECT_EQ(surfaces[0]->mReferenceCount, 2u);

    textures->QueueSurfaces(3);
    for (size_t i = 0; i < surfaces.size(); ++i) {
        EXPECT_NE(surfaces[i]->mDeviceTexture, 0u) << cases[i].name << "\n" << mLog.Text();
        EXPECT_TRUE(surfaces[i]->mImages[0].mPixels.empty()) << "the pixels went to the staging copy";
    }
    // The crate goes from two references to one and stays findable. The flag goes from one to none
    // and is dropped, so surfaces[1] must not be used after this.
    textures->ReleaseSurface(surfaces[0]);
    textures->ReleaseSurface(surfaces[1]);
    EXPECT_EQ(textures->FindSurface(KvFileName("flag")), nullptr);
    EXPECT_EQ(textures->FindSurface(KvFileName("crate")), surfaces[0]);
    // The rest go when the renderer does, with their GL textures.
    gOruGameMgr->Start();
    gOruGameMgr->Update();
}

TEST_F(SampleTexturesGameTest, TheDefaultMipMappingOptionGivesLevelTexturesTheirWholeChain) {
    // The options file has to be on disk before the game starts.
    mRoot.Write("options.xml", "<OptionsFile><Graphics><DefaultMipMapping>TRUE</DefaultMipMapping>"
                               "</Graphics></OptionsFile>");
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    ASSERT_NE(textures, nullptr);
    // 16 x 8: log2 of 8, plus one; an interface picture keeps its one level.
    KvSurface* level = textures->AcquireSurface(KvFileName("sky.bmp"), 0, 1);
    // The second argument makes the difference: type 0 above gets the chain, type 3 keeps a single
    // level.
    KvSurface* hud = textures->AcquireSurface(KvFileName("panel.bmp"), 3, 1);
    ASSERT_NE(level, nullptr) << mLog.Text();
    ASSERT_NE(hud, nullptr) << mLog.Text();
    // The levels are 16 x 8, 8 x 4, 4 x 2 and 2 x 1: the count follows the shorter side, so there
    // is no 1 x 1 level.
    EXPECT_EQ(level->mLevelCount, 4u);
    EXPECT_EQ(hud->mLevelCount, 1u);
    textures->ReleaseSurface(level);
    textures->ReleaseSurface(hud);
    gOruGameMgr->Start();
    gOruGameMgr->Update();
}

TEST_F(SampleTexturesGameTest, UnderABudgetSmallerThanTheSampleTexturesEachIsEvictedAndComesBackRight) {
    // Room for the crate's mip chain alone (2730 bytes), or for the other three together.
    KvGLRenderer::SetTextureBudget(2730);
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    // The setting is static, so it is put back for later tests. The renderer already running keeps
    // its 2730, as the total from GetMemory shows.
    KvGLRenderer::SetTextureBudget(KvGLStreamingQueue::kDefaultBudget);
    ASSERT_NE(dynamic_cast<KvGLRenderer*>(gKvRenderer), nullptr) << mLog.Text();
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    KvStreamingQueue* queue = gKvRenderer->GetMaterialState()->GetStreamingQueue();
    ASSERT_NE(queue, nullptr);

    struct Case {
        const char* name;
        // The format and type ask GL for texels in the same byte layout as the expected bytes. The
        // panel takes 4 bytes a texel, although its own pixels are one-byte palette indices.
        GLenum format;
        GLenum type;
        uint32_t texelBytes;
    };
    const Case cases[] = {
        {"crate.kvb", GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
        {"flag.tga", GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
        {"panel.bmp", GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {"sky.bmp", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
    };
    std::vector<KvSurface*> surfaces;
    for (const Case& c : cases) {
        surfaces.push_back(textures->AcquireSurface(KvFileName(c.name), 0, 1));
        ASSERT_NE(surfaces.back(), nullptr) << c.name << "\n" << mLog.Text();
    }
    // What each must read back as: its staging bytes, a palettised one through its palette.
    const auto expected = [](const KvSurface& surface) {
        std::vector<uint8_t> bytes = *surface.GetStagingLevel(0);
        if (surface.mFormat != kKvSurfaceFormat_P8) {
            return bytes;
        }
        // Each index grows to four bytes, red, green, blue and alpha: the panel's 256 indices
        // become 1024 bytes, the same as 16 x 16 x 4 read from the device.
        std::vector<uint8_t> rgba(bytes.size() * 4);
        for (size_t i = 0; i < bytes.size(); ++i) {
            surface.mPalette->GetEntry(bytes[i], rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2],
                                       rgba[i * 4 + 3]);
        }
        return rgba;
    };
    int evictions = 0;
    // The second round matters: by then textures have been pushed out, and touching them must
    // bring back the right pixels.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < surfaces.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            KvSurface& surface = *surfaces[i];
            // Notes who is on the device before the touch. Whoever was there and has no device
            // texture afterwards was evicted, and one touch may evict several.
            std::vector<bool> resident;
            for (KvSurface* other : surfaces) {
                resident.push_back(other->mDeviceTexture != 0);
            }
            // The touch comes before mDeviceTexture is read, since an evicted surface has 0 there.
            ASSERT_TRUE(queue->Touch(&surface)) << mLog.Text();
            for (size_t k = 0; k < surfaces.size(); ++k) {
                evictions += resident[k] && surfaces[k]->mDeviceTexture == 0 ? 1 : 0;
            }
            std::vector<uint8_t> device(size_t{surface.mWidth} * surface.mHeight * cases[i].texelBytes);
            glBindTexture(GL_TEXTURE_2D, surface.mDeviceTexture);
            // Rows are read back without padding, so the buffer size of width x height x
            // texelBytes holds for widths of any size.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, cases[i].format, cases[i].type, device.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            EXPECT_EQ(device, expected(surface));
            uint32_t total = 0;
            uint32_t free = 0;
            queue->GetMemory(&total, &free);
            EXPECT_EQ(total, 2730u);
            // Both numbers are unsigned. If usage ran 10 bytes over and free were worked out by
            // subtraction, it would wrap to 4294967286 and fail here.
            EXPECT_LE(free, total) << "never more in use than the budget";
        }
    }
    // The crate needs the whole budget, so the others push it out in the first round and it pushes
    // them out in the second.
    EXPECT_GE(evictions, 2) << "the crate and the others push each other out";
    for (KvSurface* surface : surfaces) {
        textures->ReleaseSurface(surface);
    }
    gOruGameMgr->Start();
    gOruGameMgr->Update();
}

} // namespace
