/*
 * Steps projectile lights through the catalogue at chosen times and checks their period, position,
 * draws, end of life and saved bytes. Create makes a light of a given class, and Frame runs one
 * update followed by the pass that draws the lights. The first frame sets the start time, so later
 * times in a test are ages. The maker's projector is the exception: the catalogue does not step
 * it, so its test calls Update and Draw itself.
 */
#include "effects/catalogue/projectile_light_instance.h"

#include <vector>

#include <gtest/gtest.h>

#include "effects/catalogue/light_effects_test.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/lights/projector_light.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

class ProjectileLightTest : public TsLightEffectsTest {
protected:
    // Speed is in units a second and delay in milliseconds. The first three values are not used by
    // the light.
    ProjectileLightInstance* Create(uint32_t classIndex, const KvVector3& start, const KvVector3& end,
                                    float speed, float delay = 0.0f) {
        ProjectileLightArgs args;
        args.mStart = start;
        args.mEnd = end;
        args.mRoom = mRoom;
        // Inner and outer radius, near and far, delay, speed.
        const float values[9] = {0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f, 100.0f, delay, speed};
        std::copy(values, values + 9, args.mValues);
        return static_cast<ProjectileLightInstance*>(mCatalogue->CreateProjectileLight(classIndex, args));
    }
    bool IsLive(const ProjectileLightInstance* light) {
        return mCatalogue->GetPool<ProjectileLightInstance>().IsLive(light);
    }
    void Frame(float timeMs) {
        mCatalogue->Update(timeMs, nullptr);
        mCatalogue->ApplyProjectileLights(nullptr);
    }
};

TEST_F(ProjectileLightTest, TheTravelPeriodComesFromTheDistanceAndTheSpeed) {
    const KvVector3 a(-2.0f, 0.0f, -1.0f);
    // The offset (0, 30, 40) is 50 long, so it takes 500 ms like the straight one. Class 1
    // replaces whatever was computed with 110.
    const struct {
        const char* mName;
        uint32_t mClass;
        KvVector3 mEnd;
        float mSpeed;
        float mPeriod;
        bool mMoves;
    } cases[] = {
        {"50 units at 100 a second", 0, a + KvVector3(50.0f, 0.0f, 0.0f), 100.0f, 500.0f, true},
        {"class 2 the same", 2, a + KvVector3(0.0f, 30.0f, 40.0f), 100.0f, 500.0f, true},
        {"coinciding points, whatever the speed", 0, a, 7.0f, 1000.0f, false},
        {"coinciding points at no speed", 0, a, 0.0f, 1000.0f, false},
        {"the muzzle flash, however far", 1, a + KvVector3(50.0f, 0.0f, 0.0f), 100.0f, 110.0f, true},
        // No speed to travel at: it stays where it starts instead of an endless or negative trip.
        {"distinct points at no speed", 0, a + KvVector3(50.0f, 0.0f, 0.0f), 0.0f, 1000.0f, false},
        {"distinct points at a negative speed", 0, a + KvVector3(50.0f, 0.0f, 0.0f), -5.0f, 1000.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        ProjectileLightInstance* light = Create(c.mClass, a, c.mEnd, c.mSpeed);
        ASSERT_NE(light, nullptr);
        EXPECT_FLOAT_EQ(light->mTravelPeriod, c.mPeriod);
        EXPECT_EQ(light->mLight->mMode, KvProjectorLight::kRadial);
        EXPECT_EQ(light->mLight->mCullBackFaces, c.mClass == 1 ? 1u : 0u);
        Frame(0.0f);
        Frame(c.mPeriod * 0.5f);
        const KvVector3 at = light->mLight->mWorldPosition;
        // Half way through the period a moving light is at the midpoint; one that does not move is
        // expected at its start even where its end was given elsewhere.
        const KvVector3 half = a + (c.mEnd - a) * (c.mMoves ? 0.5f : 0.0f);
        EXPECT_NEAR(at.x, half.x, 1e-3f);
        EXPECT_NEAR(at.y, half.y, 1e-3f);
        EXPECT_NEAR(at.z, half.z, 1e-3f);
        // Age equals the period here, and the light is released only when the age exceeds it,
        // hence the extra half millisecond below.
        Frame(c.mPeriod);
        EXPECT_TRUE(IsLive(light)) << "its last moment";
        Frame(c.mPeriod + 0.5f);
        EXPECT_FALSE(IsLive(light));
    }
}

TEST_F(ProjectileLightTest, ALightOverTheFloorClipsItWhileItTravelsAndADisabledOneDrawsNothing) {
    ProjectileLightInstance* light =
        Create(0, KvVector3(-2.0f, 0.0f, -1.5f), KvVector3(2.0f, 0.0f, -1.5f), 4.0f);
    Frame(0.0f);
    // Empties the draw count, so the next one covers a single frame.
    TakeDraws();
    Frame(500.0f);
    EXPECT_GT(light->mIndexCount, 0u);
    EXPECT_EQ(TakeDraws(), 1);
    // This is the projector's flag, not the instance's: the light is still placed and still ages,
    // and 4 units at 4 a second still end after 1000 ms.
    light->mLight->mEnabled = 0;
    Frame(600.0f);
    EXPECT_EQ(light->mOriented, 1) << "still placed";
    EXPECT_EQ(TakeDraws(), 0);
    Frame(1000.5f);
    EXPECT_FALSE(IsLive(light)) << "and still ended";
}

TEST_F(ProjectileLightTest, TheMakersProjectorIsInNoListAndNeverSaved) {
    // Start and end are both left at the origin, which is why the period below is the 1000 of
    // coinciding points.
    ProjectileLightArgs args;
    args.mValues[3] = args.mValues[4] = 1.0f;
    args.mValues[5] = 0.1f;
    args.mValues[6] = 6.0f;
    auto* shadow = static_cast<ProjectileLightInstance*>(mCatalogue->CreateProjectileLight(3, args));
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(IsLive(shadow));
    EXPECT_EQ(shadow->mEnabled, 0);
    EXPECT_EQ(shadow->mLooping, 1);
    EXPECT_FLOAT_EQ(shadow->mTravelPeriod, 1000.0f);
    EXPECT_EQ(shadow->mLight->mMode, KvProjectorLight::kParallel);
    KvBinaryWriter out;
    mCatalogue->WriteInstances(out);
    // With the projector off the live list, the save is nothing but 44 zero bytes.
    EXPECT_EQ(out.Bytes(), TsBytes().Zeros(11 * 4).Bytes());
    // The projector is not on the live list, so it survives this and can be used below.
    mCatalogue->ReleaseAllInstances(false);
    // Driven by its maker: set where to stand, updated at a thousandth of a second, drawn.
    shadow->mFixedPosition = shadow->mFixedTarget = KvVector3(0.0f, 0.0f, -1.0f);
    shadow->mLight->mLocalRotation = KvMatrix33(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f);
    shadow->mRoom = mRoom;
    // Its start time was set to 0 at creation and Update acts only when the age exceeds the delay,
    // so time 0 would do nothing.
    shadow->Update(0.001f, nullptr);
    EXPECT_NEAR(shadow->mLight->mWorldPosition.z, -1.0f, 1e-6f);
    EXPECT_GT(shadow->mIndexCount, 0u);
    TakeDraws();
    shadow->Draw(nullptr);
    EXPECT_EQ(TakeDraws(), 1);
    // ReleaseAllInstances does not reach it, so it is released by hand.
    mCatalogue->Release(shadow);
}

TEST_F(ProjectileLightTest, ADetachedLightEndsASecondAfterTheDetach) {
    ProjectileLightInstance* light = Create(0, KvVector3(), KvVector3(5.0f, 0.0f, 0.0f), 10.0f);
    Frame(0.0f);
    Frame(200.0f);
    // The trip would have taken 500 ms. Detached at age 200, it gets 200 + 1000 = 1200 instead.
    light->DetachObject(nullptr);
    EXPECT_EQ(light->mLooping, 0);
    EXPECT_FLOAT_EQ(light->mTravelPeriod, 1200.0f);
    Frame(1200.0f);
    EXPECT_TRUE(IsLive(light));
    Frame(1200.5f);
    EXPECT_FALSE(IsLive(light));
}

TEST_F(ProjectileLightTest, TheRecordIsPinnedAndWritesBackTheSameBytes) {
    ProjectileLightInstance* light =
        Create(0, KvVector3(1.0f, 0.0f, -1.5f), KvVector3(2.0f, 0.0f, -1.5f), 4.0f, 5.0f);
    Frame(0.0f);
    Frame(50.0f);
    KvBinaryWriter out;
    light->WriteHeader(out);
    light->WriteFields(out);
    // The part after the projector: 87 bytes up to the flag behind the ids, 12 for the period and
    // reserved words, 36 for the axes, 25 from the blend codes to the second reserved pair and 16
    // at the end make 176.
    const std::vector<uint8_t> tail(out.Bytes().end() - 176, out.Bytes().end());
    TsBytes expected;
    expected.U8(1).U8(1);
    for (const KvVector3* v : {&light->mPosition, &light->mTarget, &light->mPositionOffset,
                               &light->mTargetOffset, &light->mFixedPosition, &light->mFixedTarget}) {
        expected.F32(v->x).F32(v->y).F32(v->z);
    }
    expected.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0).U8(1);
    // One unit at 4 a second: 250 ms.
    expected.F32(250.0f).U32(0).U32(0);
    expected.F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);
    expected.U32(light->mBlendSource).U32(light->mBlendDest).F32(5.0f).U8(0).F32(1000.0f).U32(0).U32(0);
    // Start time, age, frame count and speed.
    expected.F32(0.0f).F32(50.0f).U32(1).F32(4.0f);
    ASSERT_EQ(tail.size(), expected.Bytes().size());
    for (size_t i = 0; i < tail.size(); ++i) {
        EXPECT_EQ(tail[i], expected.Bytes()[i]) << "offset " << i;
    }

    // A second manager reads the save, so nothing can be left over from the first.
    EffectManager loaded;
    ASSERT_TRUE(loaded.RegisterAll());
    KvBinaryWriter set;
    mCatalogue->WriteInstances(set);
    KvBinaryReader in(set.Data(), set.Size(), "save");
    ASSERT_TRUE(loaded.ReadInstances(in));
    ASSERT_EQ(loaded.GetPool<ProjectileLightInstance>().GetLiveCount(), 1);
    auto* read =
        static_cast<ProjectileLightInstance*>(loaded.GetPool<ProjectileLightInstance>().GetLive().Begin());
    EXPECT_EQ(read->mRoom, mRoom);
    KvBinaryWriter again;
    read->WriteHeader(again);
    read->WriteFields(again);
    // Compares the whole record, header and projector included, not just the tail checked above.
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

} // namespace
