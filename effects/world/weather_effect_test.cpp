/*
 * Checks the weather's simulation without a real device: a fake time source drives the clock, and
 * a recording renderer keeps the device calls. Tests call Advance to set the frame time and then
 * UpdateAndDraw, reading particles, vertices and counts through the effects' accessors. Where a
 * test places particles by hand, it first runs one frame, because the first frame scatters the
 * field and would overwrite them. The expected numbers follow from the rates and radii of the
 * effects, so changing one of those constants means reworking them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/world/rain_effect.h"
#include "effects/world/snow_effect.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/point_list.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Weather on a clock the test moves, seen by a camera at the origin looking along +x, drawn on
// the recording device.
class WeatherFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables and the globals are in place before a test body builds an effect, and the
        // fixed seed makes every scatter repeatable.
        InitFastSqrtTables();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        gKvRenderer = &mRenderer;
        mRenderer.Create(nullptr, 0);
        gKvClock = &mClock;
        mClock.Update();
        mCamera.mWorldPosition = KvVector3(0.0f, 0.0f, 0.0f);
        mCamera.mDirection = KvVector3(1.0f, 0.0f, 0.0f);
        GetGlobalRandom().Seed(1234);
    }
    void TearDown() override {
        // The globals point at members of the fixture, which are destroyed right after this, so
        // they must not be left set for the next test.
        gKvClock = nullptr;
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    // The clock notices the new time only in Update. Frames drawn without another Advance see the
    // same game time.
    void Advance(uint64_t ms) {
        mTime.AdvanceMs(ms);
        mClock.Update();
    }
    // Squared and horizontal only, because the field is a cylinder: height does not decide whether
    // a particle is inside.
    static float Distance2(const KvVector3& p, float x, float y) {
        return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
    }

    // Declared before the clock, so it is built first and destroyed after the clock that reads it.
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsRecordingRenderer mRenderer;
    KvCamera mCamera;
    TsLogCapture mLog;
};

TEST_F(WeatherFieldTest, TheDrawnCountEasesTowardTheLevelAtTwoHundredASecond) {
    RainEffect rain;
    rain.SetLevel(0);
    // Skips the easing, so the count starts from level 0's 1000.
    rain.mCurrentCount = rain.mTargetCount;
    ASSERT_EQ(rain.mCurrentCount, 1000);
    rain.SetLevel(2);
    EXPECT_EQ(rain.mCurrentCount, 1000) << "the level sets only the wanted count";
    const struct {
        uint64_t mMs;
        // At 200 a second, 100 ms adds 20, 4 ms gives 0.8 and adds none, and 6 ms gives 1.2 and
        // adds 1.
        int32_t mCount;
    } frames[] = {{100, 1020}, {4, 1020}, {100, 1040}, {6, 1041}};
    for (const auto& f : frames) {
        Advance(f.mMs);
        rain.UpdateAndDraw(KvVector3(), &mCamera);
        EXPECT_EQ(rain.mCurrentCount, f.mCount) << "after a frame of " << f.mMs << " ms";
    }
    // These frames could add 200 * 20 = 4000, more than the 2959 still wanted, so the count would
    // overshoot if nothing held it.
    for (int i = 0; i < 200; ++i) {
        Advance(100);
        rain.UpdateAndDraw(KvVector3(), &mCamera);
    }
    EXPECT_EQ(rain.mCurrentCount, 4000) << "it stops at the wanted count";
    // Level 7 is stored, while the wanted count and the speed stay those of level 2.
    rain.SetLevel(7);
    EXPECT_EQ(rain.mLevel, 7);
    EXPECT_EQ(rain.mTargetCount, 4000) << "a level outside 0 to 2 changes nothing else";
    EXPECT_EQ(rain.mSpeed, 30.0f);
}

TEST_F(WeatherFieldTest, AMoveOfTheRadiusRefillsTheRingAndAMoveOverItScattersAnew) {
    // The two moves lie on either side of FollowViewer's strict comparison: 14 is still a move,
    // 14.01 is a jump.
    for (const float move : {RainEffect::kRadius, RainEffect::kRadius + 0.01f}) {
        SCOPED_TRACE(move);
        RainEffect rain;
        rain.UpdateAndDraw(KvVector3(), &mCamera);
        const std::vector<WeatherParticle> before = rain.GetDrops();
        for (const WeatherParticle& drop : before) {
            // 196 is the radius of 14 squared. The check after the move allows 0.01 more for
            // rounding at the rim.
            ASSERT_LE(Distance2(drop.mPosition, 0.0f, 0.0f), 196.0f);
        }
        rain.UpdateAndDraw(KvVector3(move, 0.0f, 0.0f), &mCamera);
        int kept = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            const KvVector3& now = rain.GetDrops()[i].mPosition;
            EXPECT_LE(Distance2(now, move, 0.0f), 196.01f) << "drop " << i;
            // Rain falls straight down, so a drop that was not placed again has exactly the same x
            // and y, and these can be compared without a tolerance.
            const bool stayed = now.x == before[i].mPosition.x && now.y == before[i].mPosition.y;
            kept += stayed ? 1 : 0;
            // The viewer went along +x, so the half ring ahead spans a quarter turn to each side
            // of it and no new column has an x below his own. The small margin covers the rounding
            // of the cosine at the ends.
            if (!stayed && move == RainEffect::kRadius) {
                EXPECT_GE(now.x, move - 1e-3f) << "drop " << i << " came back ahead of the viewer";
            }
        }
        if (move == RainEffect::kRadius) {
            // Those still inside the new disc keep their columns: the discs' overlap is 39 %.
            EXPECT_GT(kept, 1350);
            // 39 % of 4000 drops is about 1560; the bounds on either side leave room for the
            // random scatter.
            EXPECT_LT(kept, 1800);
        } else {
            EXPECT_EQ(kept, 0) << "every drop was scattered again";
        }
    }
}

TEST_F(WeatherFieldTest, TheStreamHoldsBothCountsAndAReloadHasTheHeaviestLevel) {
    RainEffect rain;
    rain.SetLevel(1);
    rain.mCurrentCount = 1234;
    KvBinaryWriter out;
    rain.Write(out);
    // Two little-endian 32-bit numbers, the drawn count first: 1234 is 0x04D2 and 2000 is 0x07D0.
    const std::vector<uint8_t> expected = {0xD2, 0x04, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x00};
    EXPECT_EQ(out.Bytes(), expected);

    RainEffect loaded;
    KvBinaryReader in(expected.data(), expected.size(), "save.sav");
    loaded.Read(in);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(loaded.mCurrentCount, 1234);
    EXPECT_EQ(loaded.mTargetCount, 2000);
    // The level is not in the stream, so it stays at the constructor's 2 even though the wanted
    // count of 2000 came from level 1.
    EXPECT_EQ(loaded.mLevel, 2);
    EXPECT_EQ(loaded.mSpeed, 30.0f);
    EXPECT_FALSE(mLog.Contains("WeatherEffect::Read"));

    // A damaged save asks for more snowflakes than there are, and fewer than none.
    const std::vector<uint8_t> damaged = {0x88, 0x13, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF};
    SnowEffect snow;
    KvBinaryReader bad(damaged.data(), damaged.size(), "save.sav");
    snow.Read(bad);
    EXPECT_EQ(snow.mCurrentCount, 2500);
    EXPECT_EQ(snow.mTargetCount, 0);
    // Both counts are out of range, yet they must share a single message.
    EXPECT_EQ(std::count_if(
                  mLog.Messages().begin(), mLog.Messages().end(),
                  [](const std::string& m) { return m.find("WeatherEffect::Read") != std::string::npos; }),
              1);
    EXPECT_TRUE(
        mLog.Contains("WeatherEffect::Read: counts 5000 and -3 in [save.sav] at offset 0 are outside the "
                      "2500 particles; clamped to them"));

    SnowEffect shortRead;
    // Six of the eight bytes: the first count can be read whole and the second cannot, and then
    // neither may be stored.
    KvBinaryReader cut(expected.data(), 6, "save.sav");
    shortRead.Read(cut);
    EXPECT_FALSE(cut.Ok());
    EXPECT_EQ(shortRead.mCurrentCount, 2500) << "a short stream keeps the counts";
}

// Every drop one unit over its ground at (1, 0) ahead of the camera, or at (-1, 0) behind it
// for the first `behind`, so that one frame of 0.1 s lands them all, in index order.
void LandEveryDrop(RainEffect& rain, int32_t behind) {
    int32_t i = 0;
    for (WeatherParticle& drop : rain.GetDrops()) {
        drop.mActive = 1;
        drop.mGround = 0.0f;
        // The counter goes up for every drop, so exactly the first `behind` of them get x = -1.
        drop.mPosition = KvVector3(i++ < behind ? -1.0f : 1.0f, 0.0f, 1.0f);
    }
}

TEST_F(WeatherFieldTest, EveryFourHundredthLandingBeforeTheCameraMakesASplash) {
    // The splash model is registered before any rain is built, so that the effect can find it
    // under this name when it makes its ten splashes.
    KvGeometryObject* model = mRenderer.GetModelCache()->CreateGeometry();
    model->mName = "rainsplash.qob";
    ASSERT_TRUE(mRenderer.GetModelCache()->RegisterModel(model));
    const struct {
        const char* mName;
        int32_t mBehind;
        int32_t mLevel;
        int32_t mSplashes;
    } cases[] = {
        {"all ahead at level 2", 0, 2, 10},
        {"the first 400 behind", 400, 2, 9},
        {"level 0 draws the first 1000", 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // Makes the frame time zero, so the first frame only scatters the drops and the 100 ms of
        // the case before does not carry over.
        Advance(0);
        RainEffect rain;
        ASSERT_EQ(rain.GetSplashes().size(), 10u);
        rain.SetLevel(c.mLevel);
        rain.mCurrentCount = rain.mTargetCount;
        rain.UpdateAndDraw(KvVector3(0.0f, 0.0f, 5.0f), &mCamera);
        LandEveryDrop(rain, c.mBehind);
        // At level 2's speed of 30 a drop falls 3 units in this frame, well past the ground one
        // unit below it.
        Advance(100);
        rain.UpdateAndDraw(KvVector3(0.0f, 0.0f, 5.0f), &mCamera);
        int32_t shown = 0;
        for (const KvGeometryObject* splash : rain.GetSplashes()) {
            if (!splash->mHidden) {
                ++shown;
                EXPECT_EQ(splash->mWorldPosition.z, 0.0f) << "on the ground";
                // 0.1 + 16 * 0.1 = 1.7, the size once the landing frame's 0.1 s has been counted.
                EXPECT_FLOAT_EQ(splash->mWorldScale, 0.1f + 16.0f * 0.1f);
            }
        }
        EXPECT_EQ(shown, c.mSplashes);
        // The index goes round the ten splashes, so after ten landings it is back at 0 and the
        // oldest would be used next.
        EXPECT_EQ(rain.mNextSplash, c.mSplashes % 10);
    }
}

TEST_F(WeatherFieldTest, RainWritesOneCameraFacingStreakPerDrawnDrop) {
    RainEffect rain;
    // Runs the first scattering now, so it cannot replace the positions set below.
    rain.UpdateAndDraw(KvVector3(), &mCamera);
    // One drop straight ahead, one straight above the eye; the rest behind.
    for (WeatherParticle& drop : rain.GetDrops()) {
        drop.mActive = 1;
        drop.mPosition = KvVector3(-5.0f, 0.0f, 3.0f);
    }
    rain.GetDrops()[7].mPosition = KvVector3(5.0f, 0.0f, 2.0f);
    // This drop is at a right angle to the view, where the product in IsBeforeCamera is exactly 0,
    // which still counts as before the camera.
    rain.GetDrops()[9].mPosition = KvVector3(0.0f, 0.0f, 4.0f);
    mRenderer.mDevice.mCalls.clear();
    rain.UpdateAndDraw(KvVector3(), &mCamera);
    // Two drops of three vertices each; all the others sit at x = -5, behind the eye.
    ASSERT_EQ(rain.GetVertexCount(), 6);
    const std::vector<RainVertex>& v = rain.GetVertices();
    // Each streak is a triangle with a base 0.05 wide at the drop and its tip 0.75 above. The drop
    // overhead has no horizontal direction to the eye, and its base is expected along x. No time
    // passes, so the heights are the ones set above.
    const float expected[6][5] = {
        {5.0f, 0.025f, 2.0f, 0.0f, 0.95f}, {5.0f, -0.025f, 2.0f, 1.0f, 0.95f},
        {5.0f, 0.0f, 2.75f, 0.5f, 0.0f},   {-0.025f, 0.0f, 4.0f, 0.0f, 0.95f},
        {0.025f, 0.0f, 4.0f, 1.0f, 0.95f}, {0.0f, 0.0f, 4.75f, 0.5f, 0.0f},
    };
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(v[k].mX, expected[k][0]);
        EXPECT_FLOAT_EQ(v[k].mY, expected[k][1]);
        EXPECT_FLOAT_EQ(v[k].mZ, expected[k][2]);
        EXPECT_EQ(v[k].mColor, 0xFF808080u);
        EXPECT_EQ(v[k].mU, expected[k][3]);
        EXPECT_EQ(v[k].mV, expected[k][4]);
    }
    int draws = 0;
    for (const std::string& call : mRenderer.mDevice.mCalls) {
        // Searching backwards from position 0 can only match at the start, so this counts the
        // calls whose text begins with "draw".
        draws += call.rfind("draw", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(draws, 1) << "one draw call";

    // Without the buffer the drops fall on but nothing is drawn.
    rain.ReleaseDeviceObjects();
    EXPECT_EQ(rain.GetVertexBuffer(), 0u);
    mRenderer.mDevice.mCalls.clear();
    rain.UpdateAndDraw(KvVector3(), &mCamera);
    EXPECT_TRUE(mRenderer.mDevice.mCalls.empty());
    rain.RestoreDeviceObjects();
    EXPECT_NE(rain.GetVertexBuffer(), 0u);
}

TEST_F(WeatherFieldTest, SnowFollowsTheGameTimeAndFillsOnePointRecordPerDrawnFlake) {
    SnowEffect snow;
    EXPECT_FALSE(snow.UsesPointSprites()) << "the recording device has no sprites";
    snow.SetLevel(0);
    // A third of the 2500 flakes, rounded down.
    EXPECT_EQ(snow.mTargetCount, 833);
    EXPECT_EQ(snow.mSpeedMin, 0.55f);
    for (const KvVector3& d : snow.GetDirections()) {
        // Each direction has length 1, so a z below -0.8 keeps it within about 37 degrees of
        // straight down.
        EXPECT_LT(d.z, -0.8f);
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);
    }
    Advance(16);
    snow.UpdateAndDraw(KvVector3(), &mCamera);
    // The next number shows the state the frame left the generator in. Drawing it does not disturb
    // the repeat, since the following frame at the same game time must arrive at the same state
    // again.
    const uint32_t first = GetGlobalRandom().Next();
    snow.UpdateAndDraw(KvVector3(), &mCamera);
    EXPECT_EQ(GetGlobalRandom().Next(), first) << "a paused game draws the same numbers";
    Advance(16);
    snow.UpdateAndDraw(KvVector3(), &mCamera);
    EXPECT_NE(GetGlobalRandom().Next(), first);

    std::vector<KvVector3> drawn;
    // Repeats the effect's own choice: the first mCurrentCount flakes, active, and at x of 0 or
    // more, which is what lies before a camera at the origin looking along +x.
    for (int32_t i = 0; i < snow.mCurrentCount; ++i) {
        const SnowFlake& flake = snow.GetFlakes()[static_cast<size_t>(i)];
        if (flake.mActive && flake.mPosition.x >= 0.0f) {
            drawn.push_back(flake.mPosition);
        }
    }
    // The bounds make sure that some flakes were drawn and some were left out, so the comparison
    // below tests the selection.
    ASSERT_GT(drawn.size(), 100u);
    ASSERT_LT(drawn.size(), 2500u);
    const KvPointList* list = snow.GetPointList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetLiveCount(), drawn.size());
    for (size_t k = 0; k < drawn.size(); ++k) {
        // The records follow the order of the flakes, so the k-th drawn flake must be the k-th
        // point.
        EXPECT_EQ(list->mPoints[k].mVertex.mPosition.x, drawn[k].x);
        EXPECT_EQ(list->mPoints[k].mVertex.mPosition.z, drawn[k].z);
        EXPECT_EQ(list->mPoints[k].mSize, 0.06f);
    }
}

TEST_F(WeatherFieldTest, AFlakeDriftsFromItsAnchorAndRestartsAtTheTopWhenItLands) {
    SnowEffect snow;
    // The first frame scatters all flakes, so the flake is set up only after it.
    snow.UpdateAndDraw(KvVector3(), &mCamera);
    SnowFlake& flake = snow.GetFlakes()[3];
    flake.mActive = 1;
    flake.mAnchorX = 2.0f;
    flake.mAnchorY = 0.0f;
    // Far from its anchor, beyond the field, yet kept, for its anchor is near the viewer.
    flake.mPosition = KvVector3(20.0f, 0.0f, -9.95f);
    flake.mDirection = KvVector3(0.0f, 0.0f, -1.0f);
    // In 0.1 s it sinks 0.1, from -9.95 to -10.05, just under its ground at -10.
    flake.mSpeed = 1.0f;
    flake.mGround = -10.0f;
    Advance(100);
    snow.UpdateAndDraw(KvVector3(), &mCamera);
    EXPECT_NEAR(flake.mPosition.x, 20.0f, 0.05f) << "a gust may have turned it a little";
    // Exactly kTopAbove over a viewer at height 0, and not a random height in the column as a
    // scattered flake would get.
    EXPECT_EQ(flake.mPosition.z, 15.0f) << "restarted at the top of the volume";
    // Landing also drops whatever direction the flake had: it starts straight down again, at a new
    // speed between mSpeedMin and mSpeedMax.
    EXPECT_EQ(flake.mDirection.z, -1.0f);
    EXPECT_GE(flake.mSpeed, 0.85f);
    EXPECT_LE(flake.mSpeed, 1.05f);
}

} // namespace
