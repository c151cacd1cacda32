/*
 * Checks effects by the pixels they leave in an off-screen frame. The fixture starts the game,
 * loads a mission and keeps the renderer and main camera; each test then creates effects, passes
 * its own times to the catalogue's Update, places the camera with LookAt, draws with DrawEffects
 * and reads colours back through PixelAt and Split. PixelAt projects with the camera as it stands,
 * so it must follow the draw with no camera move between them. An effect's age counts from the
 * first Update after its creation, which is why each test calls Update once before the time it
 * wants to see.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/catalogue/billboard_instance.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/projectile_effect_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "scene/world/world_scene.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

// The training mission drawn off-screen, the effect catalogue driven by hand with its own times.
class EffectFamiliesGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        // A fatal assertion inside a helper returns only from that helper; this wrapper makes
        // SetUp stop as well, before the managers below are used.
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        // Reading pixels back needs the GL renderer, so any other kind ends the test here.
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
        gOruGameMgr->Reset(0);
        TsLoadMissionFile("training_yard.mis");
        ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
        ASSERT_NE(gOruEffectsMgr, nullptr);
        ASSERT_TRUE(gOruEffectsMgr->AreResourcesLoaded()) << mLog.Text();
        gOruGameMgr->Update();
        mCamera = gOruDisplayMgr->GetMainCamera();
        ASSERT_NE(mCamera, nullptr);
    }

    EffectManager& Catalogue() { return gOruEffectsMgr->GetEffectManager(); }

    // The camera stands at `eye` and looks at `target`, world z up.
    void LookAt(const KvVector3& eye, const KvVector3& target) {
        mCamera->mLocalPosition = eye;
        mCamera->mLocalRotation = KvMatrix33();
        // The forward vector is left at its full length, and `eye` must differ from `target` or it
        // would be zero.
        mCamera->mLocalForward = target - eye;
        mCamera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera->UpdateTransform();
    }

    // The effects alone over a cleared frame, the blended ones through the camera's queue.
    void DrawEffects() {
        mRenderer->mClearColorTarget = 1;
        // Opaque black, so any colour read back later comes from an effect.
        mRenderer->mClearColor = 0xFF000000u;
        mRenderer->Clear(0);
        mCamera->ApplyToRenderer();
        // The queue is emptied before DrawAll fills it, and blended effects reach the frame only
        // at the flush, so pixels can be read only after that.
        mCamera->ResetSortedQueue();
        Catalogue().DrawAll(mCamera);
        mCamera->FlushSortedQueue();
    }

    // `dx` and `dy` are pixels added after the projection, not world units. The point has to lie
    // on the screen: a negative coordinate would wrap in the cast to unsigned.
    uint32_t PixelAt(const KvVector3& world, float dx = 0.0f, float dy = 0.0f) const {
        float screen[4];
        mCamera->ProjectToScreen(world, screen);
        return mRenderer->ReadPixel(static_cast<uint32_t>(std::lround(screen[0] + dx)),
                                    static_cast<uint32_t>(std::lround(screen[1] + dy)));
    }

    // Both are borrowed from the running game; the fixture never deletes them.
    KvGLRenderer* mRenderer = nullptr;
    KvCamera* mCamera = nullptr;
};

struct Channels {
    int r, g, b;
};
// Drops the alpha byte: 0xFFFF3333 gives 255, 51, 51. The channels are ints, so they can be summed
// without wrapping at 255.
Channels Split(uint32_t argb) {
    return {static_cast<int>((argb >> 16) & 255), static_cast<int>((argb >> 8) & 255),
            static_cast<int>(argb & 255)};
}

// The sample flip-book of class 7 shows red, green, blue and yellow in turn, each a quarter of its
// 400 ms, and turns its face to the camera wherever the camera stands: the colour fills the
// quad's middle and a point off its centre from every side.
TEST_F(EffectFamiliesGameTest, AFlipBookBillboardShowsEachFrameFacingTheCameraFromEverySide) {
    const KvVector3 at(0.0f, 0.0f, 3.0f);
    BillboardArgs args;
    args.mPosition = at;
    args.mScale = 2.0f;
    auto* billboard = static_cast<BillboardInstance*>(Catalogue().CreateBillboard(7, args));
    ASSERT_NE(billboard, nullptr);
    ASSERT_EQ(billboard->mFrameCount, 4u) << mLog.Text();
    // Starts the billboard's clock at 1000; the times below count from here.
    Catalogue().Update(1000.0f, mCamera);

    const KvVector3 eyes[] = {KvVector3(-8.0f, 0.0f, 3.0f), KvVector3(0.0f, 8.0f, 3.0f),
                              KvVector3(5.0f, -5.0f, 7.0f)};
    // Used as flags here, not intensities: 1 means the channel must be lit.
    const Channels expected[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int k = 0; k < 4; ++k) {
        // Samples the middle of each 100 ms frame, at ages 50, 150, 250 and 350, well away from
        // the switches.
        Catalogue().Update(1050.0f + 100.0f * static_cast<float>(k), mCamera);
        ASSERT_NE(billboard->mNode, nullptr);
        for (int side = 0; side < 3; ++side) {
            SCOPED_TRACE(testing::Message() << "frame " << k << " side " << side);
            LookAt(eyes[side], at);
            DrawEffects();
            TsDumpFrame(*mRenderer,
                        ("billboard_frame" + std::to_string(k) + "_side" + std::to_string(side)).c_str());
            for (const float off : {0.0f, 25.0f}) {
                const Channels c = Split(PixelAt(at, off, off));
                // 0.8 of the frame's colour over the black clear.
                EXPECT_EQ(c.r > 150, expected[k].r == 1) << c.r << " " << c.g << " " << c.b;
                EXPECT_EQ(c.g > 150, expected[k].g == 1) << c.r << " " << c.g << " " << c.b;
                EXPECT_EQ(c.b > 150, expected[k].b == 1) << c.r << " " << c.g << " " << c.b;
                // A full channel blended at 0.8 reads about 204, above the 150 that counts as lit
                // and below 240, so a quad drawn opaque at 255 would fail.
                EXPECT_LT(c.r, 240);
            }
        }
    }
    // Age 401, just past the 400 ms the flip-book lasts. Only the pool is asked about the pointer;
    // the billboard itself is no longer read.
    Catalogue().Update(1401.0f, mCamera);
    EXPECT_FALSE(Catalogue().GetPool<BillboardInstance>().IsLive(billboard));
}

} // namespace

namespace {

// A soldier's shot leaves a tracer on the line from before his muzzle along his aim; it draws
// through the camera's queue on that line, not beside it, and is gone once its head has arrived.
TEST_F(EffectFamiliesGameTest, ASoldiersShotDrawsItsTracerOnTheShotLineUntilItArrives) {
    SimHuman* soldier = nullptr;
    for (int32_t id = 0; id <= 64 && !soldier; ++id) {
        soldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
    }
    ASSERT_NE(soldier, nullptr);
    KvSimRoom* room = soldier->GetViewPointRoom();
    ASSERT_NE(room, nullptr);
    const KvVector3 muzzle = soldier->GetMuzzlePoint();
    const KvVector3 direction(1.0f, 0.0f, 0.0f);
    gOruSimulationMgr->SpawnTracerEffect(room, muzzle, direction, soldier);
    // Kept as a reference so that the same list can be counted again after the tracer has expired.
    const EffectLiveList& live = Catalogue().GetPool<ProjectileEffectInstance>().GetLive();
    ASSERT_EQ(live.GetCount(), 1);
    auto* tracer = static_cast<ProjectileEffectInstance*>(live.Begin());
    EXPECT_EQ(tracer->mStartPoint, muzzle + direction);
    const KvVector3 line = tracer->mEndPoint - tracer->mStartPoint;
    EXPECT_NEAR(line.y, 0.0f, 1e-4f);
    EXPECT_NEAR(line.z, 0.0f, 1e-4f);
    ASSERT_GT(line.x, 2.0f);
    EXPECT_FLOAT_EQ(tracer->mSpeed, 150.0f);

    // Starts the tracer's flight at 10000. mTravelTime is in the same unit as the times given to
    // Update, so half of it puts the head midway.
    Catalogue().Update(10000.0f, mCamera);
    const float half = tracer->mTravelTime * 0.5f;
    // Four units to the side of the line's midpoint and half a unit above it, so the tracer
    // crosses the view instead of running along it.
    const KvVector3 eye = tracer->mStartPoint + line * 0.5f + KvVector3(0.0f, -4.0f, 0.5f);
    LookAt(eye, tracer->mStartPoint + line * 0.5f);
    mCamera->UpdateTransform();
    // Update is handed the camera, so the camera is put in place first.
    Catalogue().Update(10000.0f + half, mCamera);
    ASSERT_NE(tracer->mQuadMesh, nullptr);
    DrawEffects();
    TsDumpFrame(*mRenderer, "tracer");
    const KvVector3 head = tracer->mStartPoint + KvVector3(0.0001f, 0.0001f, 0.0001f) +
                           (tracer->mEndPoint - tracer->mStartPoint) * 0.5f;
    const Channels onLine = Split(PixelAt(head));
    EXPECT_GT(onLine.r + onLine.g + onLine.b, 300) << onLine.r << " " << onLine.g << " " << onLine.b;
    // World units above and below the line. The sum must be exactly 0, the untouched black clear,
    // so even a faint spill of the tracer fails.
    for (const float off : {-0.4f, 0.4f}) {
        const Channels beside = Split(PixelAt(head + KvVector3(0.0f, 0.0f, off)));
        EXPECT_EQ(beside.r + beside.g + beside.b, 0) << off;
    }

    // One past the travel time. The argument is worked out before the call, so the tracer is still
    // live when it is read.
    Catalogue().Update(10000.0f + tracer->mTravelTime + 1.0f, mCamera);
    EXPECT_EQ(live.GetCount(), 0);
}

// Blended billboards draw back to front whatever order they were made in: the near red frame
// over the far white one tints it, the near white one hides the far red.
TEST_F(EffectFamiliesGameTest, OverlappingBlendedBillboardsDrawFarThenNearInEitherCreationOrder) {
    // Eye, near point and far point share one line, at distances 5 and 10, so the pixel at
    // nearPoint shows both billboards.
    const KvVector3 eye(-10.0f, 0.0f, 3.0f);
    const KvVector3 nearPoint(-5.0f, 0.0f, 3.0f);
    const KvVector3 farPoint(0.0f, 0.0f, 3.0f);
    constexpr uint32_t kRed = 7;
    constexpr uint32_t kWhite = 0;
    // Red at 0.8 over white gives 0.8 * 255 + 0.2 * 255 = 255 in red and 0.2 * 255 = 51 in green
    // and blue. A wrong drawing order would leave white there, and in the white cases it would
    // show the tinted red, so each order has its own colour.
    const struct {
        uint32_t mNear;
        bool mNearFirst;
        Channels mSeen;
    } cases[] = {
        {kRed, true, {255, 51, 51}},
        {kRed, false, {255, 51, 51}},
        {kWhite, true, {255, 255, 255}},
        {kWhite, false, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "near class " << c.mNear << (c.mNearFirst ? " made first" : " made last"));
        const uint32_t farClass = c.mNear == kRed ? kWhite : kRed;
        BillboardArgs nearArgs;
        nearArgs.mPosition = nearPoint;
        BillboardArgs farArgs;
        farArgs.mPosition = farPoint;
        // Enlarged so that the far billboard shows around the near one although it stands twice as
        // far away.
        farArgs.mScale = 4.0f;
        if (c.mNearFirst) {
            Catalogue().CreateBillboard(c.mNear, nearArgs);
            Catalogue().CreateBillboard(farClass, farArgs);
        } else {
            Catalogue().CreateBillboard(farClass, farArgs);
            Catalogue().CreateBillboard(c.mNear, nearArgs);
        }
        Catalogue().Update(1000.0f, mCamera);
        // Age 10, still in the first, red frame of class 7.
        Catalogue().Update(1010.0f, mCamera);
        LookAt(eye, farPoint);
        DrawEffects();
        TsDumpFrame(*mRenderer,
                    (std::string(c.mNear == kRed ? "billboards_red_near" : "billboards_white_near") +
                     (c.mNearFirst ? "_first" : "_last"))
                        .c_str());
        const Channels seen = Split(PixelAt(nearPoint));
        EXPECT_NEAR(seen.r, c.mSeen.r, 3);
        EXPECT_NEAR(seen.g, c.mSeen.g, 3);
        EXPECT_NEAR(seen.b, c.mSeen.b, 3);
        // 48 pixels off the centre only the far billboard is seen. Its green tells white from red,
        // which proves that the far one was drawn even where the near one hides it.
        const Channels farOnly = Split(PixelAt(nearPoint, 0.0f, 48.0f));
        EXPECT_EQ(farOnly.g > 200, farClass == kWhite) << farOnly.r << " " << farOnly.g << " " << farOnly.b;
        // Leaves no billboard for the next case, which starts again from time 1000.
        Catalogue().ReleaseAllInstances(false);
    }
}

} // namespace
