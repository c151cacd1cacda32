/*
 * Exercises the texture manager through a fake whose factories write each request into mCalls, so
 * a test can tell a surface that was made from one that was found again. The fixture joins that
 * fake to a recording renderer and a counting streaming queue, which show the effects on the
 * device side. The tests follow surfaces from acquiring through sharing, queueing and reloading to
 * the release that destroys them, then do the same for palettes and their numbers. Surfaces must
 * be destroyed while the renderer still exists, because the last release hands the device texture
 * back through the queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/models/name_table.h"
#include "render/renderer/material_state.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/palette.h"
#include "render/surfaces/surface.h"
#include "testsupport/render/counting_streaming_queue.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

class KvTextureMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        // Ownership of the queue moves to the material state two lines below, so the raw pointer
        // is taken first and may be read just as long as the material state holds the queue.
        auto queue = std::make_unique<TsCountingStreamingQueue>(1u << 24);
        mQueue = queue.get();
        mRenderer.GetMaterialState()->SetStreamingQueue(std::move(queue));
        gKvRenderer = &mRenderer;
    }
    void TearDown() override {
        // The order matters: a surface going away may still need the streaming queue, which the
        // renderer's material state holds, so the renderer is destroyed last.
        mMgr.DestroyAllSurfaces();
        gKvRenderer = nullptr;
        mRenderer.Destroy();
    }
    KvSurface* Acquire(const char* name, uint32_t type = 1) {
        return mMgr.AcquireSurface(KvFileName(name), type, 1);
    }

    TsRecordingRenderer mRenderer;
    TsCountingStreamingQueue* mQueue = nullptr;
    TsFakeTextureMgr mMgr;
};

// A key is what follows the last backslash, cut at its last dot and lower-cased. "a.b\Sky.Day.bmp"
// shows both limits: the dot in the directory is ignored, and of the two dots in the name the
// first survives, giving "sky.day". A path that ends in a backslash has an empty key.
TEST_F(KvTextureMgrTest, KeysAreLowerCasedBaseNames) {
    const struct {
        const char* fileName;
        const char* key;
    } cases[] = {
        {"Data\\Textures\\Wall.TGA", "wall"},
        {"wall.kvb", "wall"},
        {"a.b\\Sky.Day.bmp", "sky.day"},
        {"NoDot", "nodot"},
        {"data\\textures\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(KvTextureMgr::MakeKey(KvString(c.fileName)).Chars(), c.key) << c.fileName;
    }
    EXPECT_STREQ(KvTextureMgr::MakeKey(KvString()).Chars(), "") << "a surface made without a file name";
}

TEST_F(KvTextureMgrTest, OneFileByTwoNamesIsOneSurfaceUntilItsLastRelease) {
    KvSurface* first = Acquire("Data\\Textures\\Wall.TGA");
    ASSERT_NE(first, nullptr);
    // The directory, the extension and the type all differ from the first request, yet the key is
    // "wall" both times. The existing surface gains a reference and the factory is not asked, so
    // mCalls keeps its single entry with the first type.
    KvSurface* second = Acquire("wall.kvb", 2);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->mReferenceCount, 2u);
    EXPECT_EQ(mMgr.mCalls, std::vector<std::string>{"file data\\textures\\wall.tga 1 1"});
    EXPECT_EQ(mMgr.FindSurface(KvFileName("WALL.bmp")), first);
    EXPECT_EQ(first->mReferenceCount, 2u) << "finding takes no reference";

    // Queueing gives the surface something for the streaming queue to hand back; without it the
    // check of mReleased after the last release would have nothing to see.
    ASSERT_TRUE(mRenderer.GetMaterialState()->QueueSurface(first));
    mMgr.ReleaseSurface(first);
    EXPECT_EQ(mMgr.FindSurface(KvFileName("wall")), first);
    EXPECT_TRUE(mQueue->mReleased.empty());
    mMgr.ReleaseSurface(first);
    EXPECT_EQ(mMgr.FindSurface(KvFileName("wall")), nullptr);
    EXPECT_EQ(mQueue->mReleased, std::vector<KvSurface*>{first}) << "its device texture went back first";
    mMgr.ReleaseSurface(nullptr);
}

TEST_F(KvTextureMgrTest, AFailedFactoryStoresNothing) {
    // The refused name is in lower case because that is how a file name reaches the factory,
    // whatever case the caller used.
    mMgr.mRefuse = {"data\\missing.tga"};
    EXPECT_EQ(Acquire("Data\\Missing.tga"), nullptr);
    EXPECT_EQ(mMgr.FindSurface(KvFileName("missing")), nullptr);
    EXPECT_EQ(Acquire("Data\\Missing.tga"), nullptr);
    EXPECT_EQ(mMgr.mCalls.size(), 2u) << "asked again, not remembered as missing";
}

TEST_F(KvTextureMgrTest, LongKeysThatShareABucketAreToldApart) {
    const KvString one("first_concrete_wall01");
    const KvString two("other_concrete_wall01");
    // The test means something just while both names fall into one bucket. Should the hash change,
    // this stops the test instead of letting it pass without a collision.
    ASSERT_EQ(KvNameTableBucket(one), KvNameTableBucket(two)) << "the last twelve characters are the same";
    KvSurface* a = mMgr.AcquireSurface(KvFileName("data\\first_concrete_wall01.tga"), 1, 1);
    KvSurface* b = mMgr.AcquireSurface(KvFileName("data\\other_concrete_wall01.tga"), 1, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(mMgr.FindSurface(KvFileName(one)), a);
    EXPECT_EQ(mMgr.FindSurface(KvFileName(two)), b);
    // Removing one entry must unlink that entry alone; dropping the whole chain would lose the
    // second surface as well.
    mMgr.ReleaseSurface(a);
    EXPECT_EQ(mMgr.FindSurface(KvFileName(two)), b) << "the later entry of the bucket stays";
    EXPECT_EQ(mMgr.FindSurface(KvFileName(one)), nullptr);
}

TEST_F(KvTextureMgrTest, ResetIdsNumberTheSurfacesAcquiredAgainFromOne) {
    KvSurface* a = Acquire("a.tga");
    KvSurface* b = Acquire("b.tga");
    KvSurface* c = Acquire("c.tga");
    // Resetting sets the ids of living surfaces to 0, and the next acquire of each hands out a
    // fresh number. The order of acquiring decides, not the order of creation: b comes first and
    // gets 1, a gets 2.
    mMgr.ResetSurfaceIds();
    EXPECT_EQ(a->mId, 0u);
    EXPECT_EQ(Acquire("b.tga"), b);
    EXPECT_EQ(b->mId, 1u);
    EXPECT_EQ(Acquire("a.tga"), a);
    EXPECT_EQ(a->mId, 2u);
    EXPECT_EQ(c->mId, 0u) << "never acquired again";
    EXPECT_EQ(Acquire("a.tga")->mId, 2u) << "a surface keeps the id it was given";
}

TEST_F(KvTextureMgrTest, AScratchSurfaceIsNamedByItsIdAndNotShared) {
    KvSurface::ResetIdCounter();
    // The call that returns 56 ends the loop, which leaves 57 for the next surface made.
    while (KvSurface::TakeNextId() < 56) {
    }
    KvSurface* scratch = mMgr.CreateScratchSurface(64, 32, 3, 1);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->mId, 57u);
    EXPECT_STREQ(scratch->mName.Chars(), "Scratch57");
    EXPECT_EQ(scratch->mReferenceCount, 1u);
    // A scratch surface is not entered in the name table, so its name cannot lead to it and no
    // second caller can share it.
    EXPECT_EQ(mMgr.FindSurface(KvFileName("Scratch57")), nullptr);
    EXPECT_EQ(mMgr.mCalls, std::vector<std::string>{"scratch 64 32 1"});
    mMgr.ReleaseSurface(scratch); // one release destroys it (the leak checker would say otherwise)

    // Registered under a file name, it is found by it.
    KvSurface* shared = mMgr.CreateScratchSurface(16, 16, 3, 1);
    // The file name has to be set before registering, since the key is made from it. Registering
    // takes no reference, so the count stays at the 1 it was created with.
    shared->mFileName = KvFileName("Mirror.tga");
    mMgr.RegisterSurface(shared);
    EXPECT_EQ(mMgr.FindSurface(KvFileName("mirror")), shared);
    EXPECT_EQ(shared->mReferenceCount, 1u);
}

TEST_F(KvTextureMgrTest, ACubeMapIsKeyedByItsFirstFace) {
    const KvFileName faces[6] = {"Sky_FT.tga", "sky_bk.tga", "sky_lf.tga",
                                 "sky_rt.tga", "sky_up.tga", "sky_dn.tga"};
    // The surface name passed in plays no part in the key, which is the first face's key followed
    // by "cubemap". That is why a second request named "other" finds the same surface.
    KvSurface* sky = mMgr.AcquireCubeSurface(KvString("anything"), faces, 1, 1);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(mMgr.mCalls, std::vector<std::string>{"cube sky_ftcubemap sky_ft.tga"});
    EXPECT_EQ(mMgr.AcquireCubeSurface(KvString("other"), faces, 1, 1), sky);
    EXPECT_EQ(mMgr.FindSurface(KvFileName("sky_ftcubemap")), sky);
    EXPECT_EQ(sky->mReferenceCount, 2u);

    const uint32_t words[3] = {1, 2, 3};
    KvSurface* noise = mMgr.AcquireGeneratedSurface(KvString("Noise"), 64, 1, 2, words, 2, 11);
    // Generated surfaces have no file and are keyed by their lower-cased name, so "Noise" and
    // "noise" are one surface.
    EXPECT_EQ(mMgr.AcquireGeneratedSurface(KvString("noise"), 64, 1, 2, words, 2, 11), noise);
    EXPECT_EQ(mMgr.mCalls.back(), "generated noise 64");
}

TEST_F(KvTextureMgrTest, QueueSurfacesQueuesOneTypeOrAll) {
    KvSurface* level = Acquire("level.tga", 0);
    KvSurface* effectA = Acquire("spark.tga", 2);
    KvSurface* effectB = Acquire("smoke.tga", 2);
    KvSurface* hud = Acquire("hud.tga", 3);
    // Starting from 0 makes the 2 checked below the work of QueueSurfaces.
    mRenderer.mCurrentCategory = 0;
    mMgr.QueueSurfaces(2);
    EXPECT_TRUE(effectA->mQueued && effectB->mQueued);
    EXPECT_FALSE(level->mQueued || hud->mQueued);
    EXPECT_EQ(mRenderer.mCurrentCategory, 2);
    // Type 4 stands for all types. The two effects are already queued and are not loaded again, so
    // the total is four staging loads, not six.
    mMgr.QueueSurfaces(4);
    EXPECT_TRUE(level->mQueued && hud->mQueued);
    EXPECT_EQ(mQueue->mStagingLoads, 4u);
}

TEST_F(KvTextureMgrTest, ReloadsSkipGeneratedSurfacesAndRenderTargets) {
    Acquire("wall.tga");
    Acquire("floor.tga", 2);
    const KvFileName faces[6] = {"sky_ft.tga", "b", "c", "d", "e", "f"};
    mMgr.AcquireCubeSurface(KvString(""), faces, 1, 1);
    const uint32_t words[3] = {};
    mMgr.AcquireGeneratedSurface(KvString("noise"), 8, 0, 0, words, 1, 11);
    KvSurface* target = mMgr.MakeRenderTarget(64, 64, 1);
    target->mFileName = KvFileName("mirror");
    target->mName = KvString("mirror");
    mMgr.RegisterSurface(target);
    KvSurface* scratch = mMgr.CreateScratchSurface(8, 8, 1, 1);
    scratch->mFileName = KvFileName("scratch");
    mMgr.RegisterSurface(scratch);
    // Making the surfaces was recorded too; clearing leaves just the reloads to compare.
    mMgr.mCalls.clear();

    mMgr.ReloadSurfaces(1);
    std::vector<std::string> calls = mMgr.mCalls;
    // Sorted so that the check does not depend on the order in which the manager walks its table.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"reload cube sky_ftcubemap", "reload wall.tga"}));
}

TEST_F(KvTextureMgrTest, TheCompressionSwitchReloadsWhatItChanges) {
    KvSurface* wants = Acquire("wants.tga");
    // The two surfaces are opposites: this one asks for compression but is not compressed, the
    // next is compressed already. Switching on reloads the first, switching off the second, and
    // the plain one is left alone both times.
    wants->mImages[0].mProperties.mCompress = 1;
    KvSurface* was = Acquire("was.tga");
    was->mCompressed = 1;
    Acquire("plain.tga");
    const struct {
        uint8_t compress;
        const char* reloaded;
    } cases[] = {{1, "reload wants.tga"}, {0, "reload was.tga"}};
    for (const auto& c : cases) {
        mRenderer.mCompressTextures = c.compress;
        mMgr.mCalls.clear();
        mMgr.ReloadForCompressionChange();
        EXPECT_EQ(mMgr.mCalls, std::vector<std::string>{c.reloaded}) << int(c.compress);
    }
}

TEST_F(KvTextureMgrTest, PaletteNumbersRunOutAfter16384AndComeBackOnRelease) {
    std::vector<KvPalette*> palettes;
    for (uint32_t i = 0; i < KvTextureMgr::kPaletteNumbers; ++i) {
        palettes.push_back(mMgr.MakePalette(nullptr, 0, 1));
        ASSERT_NE(palettes.back(), nullptr) << i;
        ASSERT_EQ(palettes.back()->mNumber, static_cast<int32_t>(i));
    }
    EXPECT_EQ(mMgr.MakePalette(nullptr, 0, 1), nullptr) << "the 16385th";
    // With a second reference the first release must not free the number. The next one does, and
    // as 5 is then the sole free number, the new palette has to get it.
    ++palettes[5]->mReferenceCount;
    mMgr.ReleasePalette(palettes[5]);
    EXPECT_EQ(mMgr.MakePalette(nullptr, 0, 1), nullptr) << "still held once";
    mMgr.ReleasePalette(palettes[5]);
    EXPECT_EQ(mMgr.GetPaletteCount(), KvTextureMgr::kPaletteNumbers - 1);
    KvPalette* again = mMgr.MakePalette(nullptr, 0, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mNumber, 5);
    // The old pointer died with its last release, so the new palette takes its place before the
    // loop below releases the whole vector.
    palettes[5] = again;
    mMgr.ReleasePalette(nullptr);
    for (KvPalette* palette : palettes) {
        mMgr.ReleasePalette(palette);
    }
    EXPECT_EQ(mMgr.GetPaletteCount(), 0u);
}

} // namespace
