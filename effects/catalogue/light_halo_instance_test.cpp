/*
 * Checks the halos through a whole effect manager on a recording device: their size, when they
 * show, how often they ask for occlusion, what ends them, and that a saved one loads back the
 * same. The fixture adds the halo's model to the rooms and textures of its base, and Frame does
 * one update and one draw with the shared camera. A halo needs two frames at different times
 * before it has a node, because the first only starts its clock. Many checks then read the node's
 * scale to see what the draw did.
 */
#include "effects/catalogue/light_halo_instance.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "effects/catalogue/light_effects_test.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "scene/objects/billboard_node.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Outside the fixture because the callback is a plain function pointer and cannot carry a test
// object; SetUp sets it back to 0.
int gOcclusionCalls = 0;
float CountedQuarterHidden(const KvVector3& point) {
    (void)point;
    ++gOcclusionCalls;
    return 0.25f;
}

class LightHaloTest : public TsLightEffectsTest {
protected:
    void SetUp() override {
        TsLightEffectsTest::SetUp();
        // The base has to be set up first, since it creates the renderer whose cache is used here.
        KvGeometryObject* quad = mRenderer.GetModelCache()->CreateGeometry();
        // Must equal kModelFile, or Build finds no model and the halo is released instead of
        // shown.
        quad->mName = "halo_billboard.qob";
        // No depth along x makes a flat square, one unit wide in y and z.
        quad->BuildBox(0.0f, 0.5f, 0.5f);
        ASSERT_TRUE(mRenderer.GetModelCache()->RegisterModel(quad));
        gOcclusionCalls = 0;
    }
    void TearDown() override {
        // The pointer is static and would otherwise stay set for the tests that follow.
        LightHaloInstance::sOcclusionTest = nullptr;
        TsLightEffectsTest::TearDown();
    }
    // The cap of 100 is far above the sizes drawn in these tests, so it plays no part, and the
    // scale of 0.5 makes the node's scale half the size.
    LightHaloInstance* Create(const KvVector3& direction = KvVector3(), IKvNode* owner = nullptr,
                              KvWorldRoom* room = nullptr) {
        LightHaloArgs args;
        args.mPosition = KvVector3(0.0f, 0.0f, 0.0f);
        args.mDirection = direction;
        args.mOwner = owner;
        args.mRoom = room;
        args.mScale = 0.5f;
        args.mMaxSize = 100.0f;
        args.mColor[0] = 0.9f;
        return static_cast<LightHaloInstance*>(mCatalogue->CreateLightHalo(0, args));
    }
    bool IsLive(const LightHaloInstance* halo) {
        return mCatalogue->GetPool<LightHaloInstance>().IsLive(halo);
    }
    void Frame(float timeMs) {
        mCatalogue->Update(timeMs, &mCamera);
        mCatalogue->DrawLightHalos(&mCamera);
    }

    KvCamera mCamera;
};

TEST_F(LightHaloTest, ItsSizeGrowsWithTheDistanceAndMoreAlongItsAxis) {
    const KvVector3 axis(1.0f, 0.0f, 0.0f);
    // Just inside the limit, so that rounding in the angle does not push the case out of the
    // boosted range.
    const float limit = LightHaloInstance::kMaxBoostAngle * 0.9999f;
    const KvVector3 atLimit(std::cos(limit), std::sin(limit), 0.0f);
    // Serves twice: as an eye it is past the limit of 30 degrees, and as a view its dot product
    // with the axis is 0.5, where the boost comes to nothing.
    const KvVector3 at60(0.5f, 0.8660254f, 0.0f);
    const struct {
        const char* mName;
        KvVector3 mDirection;
        float mDistance;
        KvVector3 mEye;
        KvVector3 mView;
        float mSize;
    } cases[] = {
        {"at 0.75 or nearer: nothing", KvVector3(), 0.75f, KvVector3(0.75f, 0, 0), -axis, 0.0f},
        {"nearer still", KvVector3(), 0.5f, KvVector3(0.5f, 0, 0), -axis, 0.0f},
        {"at 4.75, without a direction: 2", KvVector3(), 4.75f, KvVector3(0, 4.75f, 0), -axis, 2.0f},
        {"on its axis, looking along it: 26 times", axis, 4.75f, 4.75f * axis, -axis, 52.0f},
        {"at the limit angle, looking along it: 6 times", axis, 4.75f, 4.75f * atLimit, -axis, 12.0f},
        {"looking askew at 60 degrees: unchanged on the axis", axis, 4.75f, 4.75f * axis, at60, 2.0f},
        {"and unchanged off it", axis, 4.75f, 4.75f * atLimit, at60, 2.0f},
        {"beyond the limit angle: unchanged", axis, 4.75f, 4.75f * at60, -axis, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        LightHaloInstance* halo = Create(c.mDirection);
        // The slack grows with the size, about 0.1 for 52, and the small constant keeps some for
        // the cases that expect 0. The case at the limit angle needs it, as it comes to about
        // 12.004.
        EXPECT_NEAR(halo->SizeFor(c.mDistance, c.mEye, c.mView), c.mSize, c.mSize * 0.002f + 1e-5f);
        mCatalogue->Release(halo);
    }
}

TEST_F(LightHaloTest, AHaloInAnUnseenRoomShowsOnlyWhenItHasAnOwner) {
    KvNode owner;
    owner.UpdateTransform();
    mCamera.mWorldPosition = KvVector3(-10.0f, 0.0f, 0.0f);
    mCamera.mDirection = KvVector3(1.0f, 0.0f, 0.0f);
    const struct {
        const char* mName;
        bool mOwned;
        bool mSeen;
        bool mDrawn;
    } cases[] = {
        {"unseen, unowned", false, false, false},
        {"seen, unowned", false, true, true},
        {"unseen, owned", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        LightHaloInstance* halo = Create(KvVector3(), c.mOwned ? &owner : nullptr, mNeighbour);
        // A stamp equal to the scene's makes the room count as seen this frame; -1 makes it
        // unseen.
        mNeighbour->mPortalStamp = c.mSeen ? mScene->mPortalStamp : -1;
        // The first frame sets the start time and the second, at age 10, builds the node, so even
        // a halo that is not shown has one to look at.
        Frame(0.0f);
        Frame(10.0f);
        ASSERT_NE(halo->mNode, nullptr);
        // A halo that is let through is sized for this camera; one that is not keeps any size.
        halo->mNode->mLocalScale = 123.0f;
        mCatalogue->DrawLightHalos(&mCamera);
        EXPECT_EQ(halo->mNode->mLocalScale != 123.0f, c.mDrawn);
        mCatalogue->Release(halo);
    }
    // Farther than the camera sees: neither scaled nor drawn.
    mCamera.mFarClip = 5.0f;
    // It stands at the origin, 10 from the camera, so a far clip of 5 leaves it out.
    LightHaloInstance* far = Create();
    Frame(0.0f);
    Frame(10.0f);
    far->mNode->mLocalScale = 123.0f;
    mCatalogue->DrawLightHalos(&mCamera);
    EXPECT_EQ(far->mNode->mLocalScale, 123.0f);
}

TEST_F(LightHaloTest, ItAsksHowHiddenItIsAtMostEvery200MsAndFadesByIt) {
    LightHaloInstance::sOcclusionTest = &CountedQuarterHidden;
    // At 4.75 away the size is 2, which gives the last scale below: fade 0.75 * scale 0.5 * size 2
    // = 0.75.
    mCamera.mWorldPosition = KvVector3(-4.75f, 0.0f, 0.0f);
    LightHaloInstance* halo = Create();
    // The last test age starts at -100, so the first mark needs an age over 100, which is 150 in
    // steps of 50. After that exactly 200 is not enough: 350 passes and 400 asks.
    for (int t = 0; t <= 1000; t += 50) {
        Frame(static_cast<float>(t));
    }
    // At the ages 150, 400, 650 and 900.
    EXPECT_EQ(gOcclusionCalls, 4);
    EXPECT_FLOAT_EQ(halo->mOcclusionFade, 0.75f);
    EXPECT_NEAR(halo->mNode->mLocalScale, 0.75f * 0.5f * 2.0f, 1e-3f);

    // A kept halo stays built through a partial release and asks again at once.
    halo->mKeep = 1;
    // The argument asks for a partial release, which spares a halo with mKeep set.
    mCatalogue->ReleaseAllInstances(true);
    ASSERT_TRUE(IsLive(halo));
    EXPECT_NE(halo->mNode, nullptr);
    EXPECT_EQ(halo->mTestDue, 0);
    EXPECT_EQ(halo->mLastTestAge, -100.0f);
    // Only 110 ms after the test at 900, so without the reset there would be no fifth call.
    Frame(1010.0f);
    EXPECT_EQ(gOcclusionCalls, 5);
}

TEST_F(LightHaloTest, AHaloGoesWithItsOwnerSoDetachingEveryFollowerEnds) {
    KvNode owner;
    owner.mEffectOwnerId = 3;
    owner.UpdateTransform();
    mCatalogue->AddOwner(&owner);
    LightHaloInstance* first = Create(KvVector3(), &owner);
    LightHaloInstance* second = Create(KvVector3(), &owner);
    LightHaloInstance* stranger = Create();
    // Each follower releases itself when told. Two of them show that the first one leaving does
    // not cut the walk short.
    mCatalogue->DetachOwner(&owner);
    EXPECT_FALSE(IsLive(first));
    EXPECT_FALSE(IsLive(second));
    EXPECT_TRUE(IsLive(stranger));
    // This halo has no owner, so the node does not match and nothing is released.
    stranger->DetachObject(&owner);
    EXPECT_TRUE(IsLive(stranger)) << "not its owner";
}

TEST_F(LightHaloTest, WithoutItsModelAHaloEndsBeforeShowing) {
    LightHaloInstance* halo = Create();
    // Its model gone from the cache: the registration's reference and this one.
    KvGeometryObject* model = mRenderer.GetModelCache()->AcquireModel(KvString("halo_billboard.qob"), 2);
    ASSERT_NE(model, nullptr);
    mRenderer.GetModelCache()->ReleaseModel(model);
    mRenderer.GetModelCache()->ReleaseModel(model);
    // At age 0 the halo does not try to build yet; the next frame does, fails and releases it.
    Frame(0.0f);
    Frame(10.0f);
    EXPECT_FALSE(IsLive(halo));
}

TEST_F(LightHaloTest, TheRecordIsPinnedAndALoadedHaloBuildsAgain) {
    KvNode owner;
    owner.mEffectOwnerId = 4;
    owner.UpdateTransform();
    mCatalogue->AddOwner(&owner);
    LightHaloArgs args;
    args.mPosition = KvVector3(1.0f, 2.0f, 3.0f);
    args.mDirection = KvVector3(0.0f, 0.0f, -1.0f);
    args.mOwner = &owner;
    args.mRoom = mNeighbour;
    args.mScale = 0.5f;
    args.mMaxSize = 3.0f;
    args.mColor[3] = 0.5f;
    args.mDelay = 20.0f;
    auto* halo = static_cast<LightHaloInstance*>(mCatalogue->CreateLightHalo(1, args));
    Frame(0.0f);
    // Age 30 is past the delay of 20, so the node is built and the record holds a built flag of 1.
    Frame(30.0f);
    ASSERT_EQ(halo->mBuilt, 1);
    KvBinaryWriter out;
    halo->WriteHeader(out);
    halo->WriteFields(out);
    TsBytes expected;
    // Spelled out by hand, so a change in the order or width of a field fails here before it makes
    // old saves unreadable.
    expected.U32(14).U32(1).U8(0).U8(1).U32(halo->mSerial);
    expected.U8(1).F32(0.5f).F32(3.0f).F32(1.0f).F32(1.0f).F32(1.0f).F32(0.5f);
    expected.F32(1.0f).F32(2.0f).F32(3.0f).U8(1).F32(0.0f).F32(0.0f).F32(-1.0f);
    // Owner 4, room 1, delay 20 and looping, then a duration of 0 and a frame count of 1, since
    // this class has a single frame. The 0 between them is the start time, set by the first frame.
    expected.U32(4).U32(1).F32(20.0f).U8(1).F32(0.0f).F32(0.0f).U32(1);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    EffectManager loaded;
    ASSERT_TRUE(loaded.RegisterAll());
    loaded.LoadSharedResources();
    // Has to come before the read, because the record holds only the owner's id.
    loaded.AddOwner(&owner);
    KvBinaryWriter set;
    mCatalogue->WriteInstances(set);
    KvBinaryReader in(set.Data(), set.Size(), "save");
    ASSERT_TRUE(loaded.ReadInstances(in));
    ASSERT_EQ(loaded.GetPool<LightHaloInstance>().GetLiveCount(), 1);
    auto* read = static_cast<LightHaloInstance*>(loaded.GetPool<LightHaloInstance>().GetLive().Begin());
    EXPECT_EQ(read->mBuilt, 0);
    EXPECT_EQ(read->mOwner, &owner);
    EXPECT_EQ(read->mRoom, mNeighbour);
    // The saved start time of 0 still counts, so the age is already 100 here, past the delay of
    // 20.
    loaded.Update(100.0f, &mCamera);
    loaded.Update(130.0f, &mCamera);
    EXPECT_EQ(read->mBuilt, 1) << "built again after its delay";
    KvBinaryWriter again;
    read->WriteHeader(again);
    read->WriteFields(again);
    // The place is saved as the offset from the owner, so following the owner does not change the
    // record.
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

} // namespace
