/*
 * Tests the projected light through the effect manager, mostly by creating it from a class,
 * running frames at chosen times and looking at its fields, the recorded draws and the room's
 * light list. The first frame given to a new light only starts its clock, so most tests run one
 * frame for that and a second one to place and clip it. The cases cover timing, aiming,
 * neighbouring rooms, room lighting, lost owners, device buffers and the saved record.
 */
#include "effects/catalogue/light_instance.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "effects/catalogue/light_effects_test.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/lights/projector_light.h"
#include "render/objects/device_binding.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The tests rely on these differences: class 0 has a single frame and clips its own room only,
// class 1 clips neighbouring rooms too, and class 3 has four frames and joins its room's lights.
constexpr uint32_t kPlainClass = 0;
constexpr uint32_t kNeighbourClass = 1;
constexpr uint32_t kSpotClass = 3;

class LightInstanceTest : public TsLightEffectsTest {
protected:
    // Over the floor of room 0 at `position`, aiming straight down, its volume 2 by 2.
    LightInstance* Create(uint32_t classIndex, const KvVector3& position = KvVector3(0.0f, 0.0f, 1.0f),
                          float delay = 0.0f, float far = 10.0f, KvWorldRoom* room = nullptr) {
        // No owners are set, so both points are plain world positions and a test can move the
        // light through its fixed points.
        LightArgs args;
        args.mPosition = position;
        args.mAimPoint = position - KvVector3(0.0f, 0.0f, 5.0f);
        args.mRoom = room ? room : mRoom;
        args.mWidth = 2.0f;
        args.mHeight = 2.0f;
        args.mNearDistance = 0.1f;
        args.mFarDistance = far;
        args.mDelay = delay;
        return static_cast<LightInstance*>(mCatalogue->CreateLight(classIndex, args));
    }

    // Asks the pool, because a released light's memory stays with the pool and the pointer alone
    // tells nothing.
    bool IsLive(const LightInstance* light) { return mCatalogue->GetPool<LightInstance>().IsLive(light); }

    // The frame the light's material shows, -1 for none of its frames.
    static int ShownFrame(const LightInstance& light) {
        for (size_t k = 0; k < light.mFrames.size(); ++k) {
            // The material is searched by layer type, so the frame that counts as shown is the one
            // it holds for that type, not merely one from the class's list.
            if (light.mFrames[k] && light.mMaterial->FindLayer(light.mFrames[k]->mType) == light.mFrames[k]) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    // Updates before drawing, as a light can only draw what the same or an earlier update clipped.
    void Frame(float timeMs) {
        mCatalogue->Update(timeMs, nullptr);
        mCatalogue->DrawAll(nullptr);
    }
};

TEST_F(LightInstanceTest, ALightIsPlacedClippedAndDrawnInTheFrameItsDelayIsOver) {
    const struct {
        const char* mName;
        float mDelay;
        uint8_t mEnabled;
        std::vector<float> mTimes;
        uint8_t mOriented;
        int mDraws;
        float mAge;
    } cases[] = {
        {"the first frame only notes the time", 0.0f, 1, {1000.0f}, 0, 0, 0.0f},
        {"just after: placed, clipped and drawn at once", 0.0f, 1, {1000.0f, 1000.5f}, 1, 1, 0.5f},
        {"at its delay: still waiting", 100.0f, 1, {1000.0f, 1100.0f}, 0, 0, 100.0f},
        {"past its delay", 100.0f, 1, {1000.0f, 1100.5f}, 1, 1, 100.5f},
        {"a disabled projector ages only", 0.0f, 0, {1000.0f, 1200.0f}, 0, 0, 200.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        LightInstance* light = Create(kPlainClass, KvVector3(0.0f, 0.0f, 1.0f), c.mDelay);
        ASSERT_NE(light, nullptr);
        // Set after creation, because the class sets up the projector while the light is being
        // made.
        light->mLight->mEnabled = c.mEnabled;
        // Throws away draws recorded earlier, so that each case counts its own.
        TakeDraws();
        int draws = 0;
        for (float t : c.mTimes) {
            Frame(t);
            draws += TakeDraws();
        }
        EXPECT_EQ(light->mOriented, c.mOriented);
        // With a floor below and a working device, both flags are set in the same update, so a
        // single expected value serves for the two.
        EXPECT_EQ(light->mHasGeometry, c.mOriented);
        EXPECT_EQ(draws, c.mDraws);
        EXPECT_FLOAT_EQ(light->mAge, c.mAge);
        if (c.mOriented) {
            EXPECT_GT(light->mIndexCount, 0u);
            EXPECT_FLOAT_EQ(light->mLight->mWorldPosition.z, 1.0f);
            EXPECT_FLOAT_EQ(light->mDirection.z, -1.0f);
        }
        mCatalogue->Release(light);
    }
}

// Four frames share 1000 ms, 250 ms each: 999 is still in frame 3, 1000 starts over at frame 0 and
// 1250 is in frame 1.
TEST_F(LightInstanceTest, TheFlipBookFrameIsItsShareOfThePeriodAfterTheDelay) {
    const struct {
        float mElapsed;
        int mFrame;
    } cases[] = {{0.5f, 0}, {250.0f, 1}, {999.0f, 3}, {1000.0f, 0}, {1250.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mElapsed);
        LightInstance* light = Create(kSpotClass);
        ASSERT_EQ(light->mFrameCount, 4u);
        EXPECT_FLOAT_EQ(light->mPeriod, 1000.0f);
        // Differs from the instance's default of 2, which shows that the value comes from the
        // class.
        EXPECT_EQ(light->mBlendSource, 5u);
        // This frame sets the start time to 2000, so the next one is exactly the case's elapsed
        // time into the flip-book.
        Frame(2000.0f);
        Frame(2000.0f + c.mElapsed);
        EXPECT_EQ(ShownFrame(*light), c.mFrame);
        mCatalogue->Release(light);
    }
    // One frame: always that one.
    LightInstance* plain = Create(kPlainClass);
    ASSERT_EQ(plain->mFrameCount, 1u);
    for (float t : {0.0f, 250.0f, 999.0f, 1000.0f}) {
        Frame(t);
    }
    EXPECT_EQ(ShownFrame(*plain), 0);
}

TEST_F(LightInstanceTest, TheSideIsAcrossTheAimByTheLargestComponent) {
    const struct {
        KvVector3 mAim;
        KvVector3 mSide;
    } cases[] = {
        // |z| strictly largest: (0, z, -y).
        {KvVector3(0.0f, 0.0f, -1.0f), KvVector3(0.0f, -1.0f, 0.0f)},
        {KvVector3(0.3f, 0.4f, 0.866f), KvVector3(0.0f, 0.9081f, -0.4194f)},
        // |x| = |z| > |y|: (y, -x, 0).
        {KvVector3(1.0f, 0.0f, 1.0f), KvVector3(0.0f, -1.0f, 0.0f)},
        {KvVector3(0.0f, 2.0f, 0.0f), KvVector3(1.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mAim.x << " " << c.mAim.y << " " << c.mAim.z);
        LightInstance* light = Create(kPlainClass);
        // Without owners ComputePoints reads the fixed points, so changing the target here is
        // enough, and calling Orient directly avoids the clock and the delay.
        light->mFixedTarget = light->mFixedPosition + c.mAim;
        light->Orient(0.0f);
        // The tolerance leaves room for the rounded expected values and the fast inverse square
        // root. For (0.3, 0.4, 0.866) the side is (0, 0.866, -0.4) divided by its length of about
        // 0.954.
        EXPECT_NEAR(light->mSide.x, c.mSide.x, 2e-3f);
        EXPECT_NEAR(light->mSide.y, c.mSide.y, 2e-3f);
        EXPECT_NEAR(light->mSide.z, c.mSide.z, 2e-3f);
        // The light's columns are its axes: it projects along its aim.
        EXPECT_NEAR(light->mLight->mWorldRotation.Column(0).x, light->mDirection.x, 1e-6f);
        EXPECT_NEAR(light->mLight->mWorldRotation.Column(2).y, light->mSide.y, 1e-6f);
        mCatalogue->Release(light);
    }
}

TEST_F(LightInstanceTest, AnAimPointOnTheLightKeepsTheLastTurn) {
    LightInstance* light = Create(kPlainClass);
    Frame(0.0f);
    Frame(10.0f);
    const KvVector3 direction = light->mDirection;
    // Target and position now coincide, so the aim is a zero vector and Orient has to skip the
    // whole turn.
    light->mFixedTarget = light->mFixedPosition;
    Frame(20.0f);
    EXPECT_EQ(light->mDirection.z, direction.z);
    EXPECT_FALSE(std::isnan(light->mLight->mWorldRotation(0, 0)));
    // Still straight down: the rotation from the earlier frame has stayed in the projector.
    EXPECT_FLOAT_EQ(light->mLight->mWorldRotation.Column(0).z, -1.0f);
}

TEST_F(LightInstanceTest, OnlyTheNeighbourClassClipsTheRoomsWhosePortalsLieWithinItsReach) {
    const KvVector3 nearPortal(3.0f, 0.0f, 1.0f);
    const struct {
        const char* mName;
        uint32_t mClass;
        float mFar;
        bool mNeighbour;
    } cases[] = {
        {"class 1, the portal within reach", kNeighbourClass, 10.0f, true},
        {"class 1, the portal beyond reach", kNeighbourClass, 1.0f, false},
        {"class 0 never", kPlainClass, 10.0f, false},
    };
    // Measures how many indices the light's own room gives from this spot. A count above that can
    // only come from a neighbour.
    LightInstance* alone = Create(kPlainClass, nearPortal, 0.0f, 10.0f);
    Frame(0.0f);
    Frame(1.0f);
    const uint32_t ownRoom = alone->mIndexCount;
    ASSERT_GT(ownRoom, 0u);
    mCatalogue->Release(alone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // Only class and far distance vary. The far distance is the radius tested against the
        // portal, so 10 reaches it from here and 1 does not.
        LightInstance* light = Create(c.mClass, nearPortal, 0.0f, c.mFar);
        EXPECT_EQ(light->mIncludeAdjacentRooms, c.mClass == kNeighbourClass ? 1 : 0);
        Frame(0.0f);
        Frame(1.0f);
        if (c.mNeighbour) {
            EXPECT_GT(light->mIndexCount, ownRoom);
        } else {
            // The far plane may cut the light's own floor away: no more than its room's.
            EXPECT_LE(light->mIndexCount, ownRoom);
        }
        mCatalogue->Release(light);
    }
}

// Follows the room's light list through the spotlight's life: one entry on creation, none after
// release. A plain light in the same room leaves the count alone.
TEST_F(LightInstanceTest, TheSpotlightLightsItsRoomUntilItEnds) {
    LightInstance* spot = Create(kSpotClass);
    const KvProjectorLight& light = *spot->mLight;
    ASSERT_EQ(mRoom->mRendererLights.GetCount(), 1);
    EXPECT_EQ(mRoom->mRendererLights[0], spot->mLight.get());
    EXPECT_EQ(light.mCullBackFaces, 1u);
    EXPECT_EQ(light.mMode, KvProjectorLight::kParallel);
    // The half angle is 45 degrees, whose squared sine and squared cosine are both 0.5.
    EXPECT_FLOAT_EQ(light.mConeSinSq, 0.5f);
    EXPECT_FLOAT_EQ(light.mConeCosSq, 0.5f);
    EXPECT_EQ(light.mConeAngle, 45.0f);
    // Range and bounding radius both equal the far distance, which Create sets to 10 by default.
    EXPECT_EQ(light.mRange, 10.0f);
    EXPECT_EQ(light.mLocalSphere.mRadius, 10.0f);
    EXPECT_EQ(light.mAmbient.r, 0.0f);
    EXPECT_EQ(light.mDiffuse.g, 1.0f);
    LightInstance* plain = Create(kPlainClass);
    EXPECT_EQ(mRoom->mRendererLights.GetCount(), 1) << "only the spotlight lights the room";
    mCatalogue->Release(spot);
    EXPECT_EQ(mRoom->mRendererLights.GetCount(), 0);
    mCatalogue->Release(plain);
}

// The room bakes the spotlight into what stands in it: at its first placing, from nowhere to where
// it shines, the room is baked again, and not while it stands; a light the room does not bake asks
// for nothing.
TEST_F(LightInstanceTest, TheSpotlightsRoomIsBakedAgainOnceItIsPlacedAndNotWhileItStands) {
    LightInstance* spot = Create(kSpotClass);
    Frame(0.0f);
    // Clears whatever the creation asked for, so a 1 after the next frame can only come from the
    // light being placed.
    mRoom->mRelight = 0;
    Frame(1.0f);
    EXPECT_EQ(mRoom->mRelight, 1) << "placed";
    mRoom->mRelight = 0;
    // The same points give the same world position and direction, so Orient finds no change and
    // leaves the flag alone.
    Frame(2.0f);
    EXPECT_EQ(mRoom->mRelight, 0) << "standing";
    mCatalogue->Release(spot);
    LightInstance* plain = Create(kPlainClass);
    Frame(3.0f);
    mRoom->mRelight = 0;
    // The plain light is placed for the first time in this frame, so it does move; the flag stays
    // 0 because the room's list does not hold it.
    Frame(4.0f);
    EXPECT_EQ(mRoom->mRelight, 0) << "not one of the room's lights";
    mCatalogue->Release(plain);
}

TEST_F(LightInstanceTest, ALightWithoutARoomOrABufferShowsNothing) {
    LightInstance* light = Create(kPlainClass);
    Frame(0.0f);
    Frame(1.0f);
    ASSERT_EQ(TakeDraws(), 1);
    // Moved to no room: what it clipped before must not show.
    light->SetRelatedObject(nullptr);
    EXPECT_EQ(light->mRoomIndex, 0xFFFFFFFFu);
    Frame(2.0f);
    EXPECT_EQ(TakeDraws(), 0);
    EXPECT_EQ(light->mHasGeometry, 0);
    mCatalogue->Release(light);

    // A device that makes no buffers: one line, then nothing drawn, frame after frame.
    struct RefusingDevice : TsRecordingDrawDevice {
        uint32_t CreateDynamicBuffer(bool, const void*, uint32_t) override { return 0; }
    } refusing;
    // Pooled lights keep their buffers after a release, so these go back while the old device is
    // still bound. Otherwise the next light could reuse a pair and never ask the refusing device
    // for one.
    EffectManager::ReleaseDeviceBuffers();
    KvDeviceBinding::BindAll(&refusing);
    TsLogCapture log;
    LightInstance* starved = Create(kPlainClass);
    Frame(10.0f);
    // This frame and the next both clip and both fail to get buffers, yet a single message is
    // expected, since the light remembers that it has already complained.
    Frame(11.0f);
    Frame(12.0f);
    EXPECT_EQ(starved->mHasGeometry, 0);
    EXPECT_EQ(refusing.mCalls.size(), 0u) << "nothing drawn";
    EXPECT_EQ(log.Messages().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("LightInstance::BuildGeometry: no device buffer for ")) << log.Text();
    // The refusing device is local to this test, so the fixture's device has to be bound again
    // before the light is released and the local one goes out of scope.
    KvDeviceBinding::BindAll(&mRenderer.mDevice);
    mCatalogue->Release(starved);
}

TEST_F(LightInstanceTest, ADetachedOwnerLeavesTheLightWhereItWasForOneMoreSecond) {
    KvNode owner;
    owner.mLocalPosition = KvVector3(1.0f, 2.0f, 0.5f);
    // The light reads the owner's world place, which follows the local position only after this
    // call.
    owner.UpdateTransform();
    owner.mEffectOwnerId = 7;
    mCatalogue->AddOwner(&owner);
    LightArgs args;
    // An offset in the owner's space: 0.5 above an owner at (1, 2, 0.5) puts the light at (1, 2,
    // 1).
    args.mPosition = KvVector3(0.0f, 0.0f, 0.5f);
    args.mAimPoint = KvVector3(0.0f, 0.0f, -3.0f);
    args.mPositionOwner = &owner;
    args.mRoom = mRoom;
    args.mWidth = args.mHeight = 2.0f;
    args.mFarDistance = 10.0f;
    auto* light = static_cast<LightInstance*>(mCatalogue->CreateLight(kPlainClass, args));
    EXPECT_EQ(light->mPositionOwnerId, 7u);
    Frame(0.0f);
    Frame(100.0f);
    EXPECT_FLOAT_EQ(light->mPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(light->mPosition.z, 1.0f);
    const KvVector3 last = light->mPosition;

    mCatalogue->RemoveOwner(&owner);
    EXPECT_EQ(light->mPositionOwner, nullptr);
    EXPECT_EQ(light->mPositionOwnerId, kNoEffectOwner);
    EXPECT_EQ(light->mFixedPosition.x, last.x);
    EXPECT_EQ(light->mFixedPosition.z, last.z);
    EXPECT_EQ(light->mLooping, 0);
    // The age was 100 at the last update, and detaching sets the period to that age plus 1000.
    EXPECT_FLOAT_EQ(light->mPeriod, 1100.0f);
    // The former owner moves away after the detach, which would show in the light's position if it
    // were still followed.
    owner.mLocalPosition = KvVector3(50.0f, 0.0f, 0.0f);
    owner.UpdateTransform();
    // The light ends only when its age is greater than the period, so at exactly 1100 it is still
    // there and at 1100.5 it has gone.
    Frame(1100.0f);
    ASSERT_TRUE(IsLive(light));
    EXPECT_EQ(light->mPosition.x, last.x) << "it no longer follows";
    Frame(1100.5f);
    EXPECT_FALSE(IsLive(light));

    // A node that is neither owner still ends a looping light.
    LightInstance* other = Create(kPlainClass);
    Frame(2000.0f);
    Frame(2300.0f);
    KvNode stranger;
    // Called directly, with a node the light never knew: neither point is frozen, but the age of
    // 300 still gives a period of 1300.
    other->DetachObject(&stranger);
    EXPECT_EQ(other->mLooping, 0);
    EXPECT_FLOAT_EQ(other->mPeriod, 1300.0f);
}

TEST_F(LightInstanceTest, DeviceBuffersGoBeforeAResetAndComeBackWithTheNextClip) {
    LightInstance* kept = Create(kPlainClass);
    // Marks this light to be spared by the partial release below, while the other goes back to the
    // pool.
    kept->mKeep = 1;
    LightInstance* unkept = Create(kPlainClass, KvVector3(1.0f, 0.0f, 1.0f));
    Frame(0.0f);
    Frame(1.0f);
    ASSERT_NE(kept->mVertexBuffer, 0u);
    ASSERT_NE(unkept->mVertexBuffer, 0u);
    mCatalogue->ReleaseAllInstances(true);
    EXPECT_TRUE(IsLive(kept));
    EXPECT_NE(kept->mVertexBuffer, 0u) << "a partial release keeps the kept light's buffers";

    const size_t released = mRenderer.mDevice.mReleased.size();
    EffectManager::ReleaseDeviceBuffers();
    // The released light still holds its vertex and index buffer in the pool, so two lights with
    // two buffers each make four.
    EXPECT_EQ(mRenderer.mDevice.mReleased.size(), released + 4) << "two buffers of each light";
    EXPECT_EQ(kept->mVertexBuffer, 0u);
    EXPECT_EQ(kept->mIndexBuffer, 0u);
    TakeDraws();
    // Draws without an update in between, so nothing has had the chance to create new buffers.
    mCatalogue->DrawAll(nullptr);
    EXPECT_EQ(TakeDraws(), 0) << "nothing drawn from a buffer that is gone";
    Frame(2.0f);
    EXPECT_NE(kept->mVertexBuffer, 0u);
    EXPECT_EQ(TakeDraws(), 1);

    mCatalogue->ReleaseAllInstances(false);
    EXPECT_EQ(kept->mVertexBuffer, 0u) << "a full release leaves no pooled light with buffers";
    EXPECT_TRUE(LightInstance::sDeviceBufferList.empty());
}

TEST_F(LightInstanceTest, TheRecordIsPinnedAndWritesBackTheSameBytes) {
    KvNode owner;
    owner.mEffectOwnerId = 9;
    mCatalogue->AddOwner(&owner);
    LightArgs args;
    args.mPosition = KvVector3(3.0f, 0.0f, 1.0f);
    args.mAimPoint = KvVector3(3.0f, 0.0f, -2.0f);
    args.mPositionOwner = &owner;
    // The neighbour has index 1, so the room word in the record differs from both zero and the
    // value for no room.
    args.mRoom = mNeighbour;
    args.mWidth = args.mHeight = 2.0f;
    args.mFarDistance = 10.0f;
    args.mDelay = 25.0f;
    EffectInstance* made = mCatalogue->CreateLight(kSpotClass, args);
    Frame(0.0f);
    Frame(100.0f);
    KvBinaryWriter out;
    made->WriteHeader(out);
    static_cast<LightInstance*>(made)->WriteFields(out);
    // The last 160 bytes are the light's own fields, so what lies between the header and them must
    // be the projector's record, checked by its length against one written alone.
    const size_t lightBytes = out.Size() - EffectInstance::kHeaderSize - 160;
    KvBinaryWriter projector;
    static_cast<LightInstance*>(made)->mLight->Write(projector);
    ASSERT_EQ(lightBytes, projector.Size());
    const std::vector<uint8_t> tail(out.Bytes().begin() + static_cast<long>(out.Size() - 160),
                                    out.Bytes().end());
    const LightInstance& light = *static_cast<LightInstance*>(made);
    TsBytes expected;
    expected.U8(1).U8(1);
    for (const KvVector3* v : {&light.mPosition, &light.mTarget, &light.mPositionOffset, &light.mTargetOffset,
                               &light.mFixedPosition, &light.mFixedTarget}) {
        expected.F32(v->x).F32(v->y).F32(v->z);
    }
    // In order: position owner 9, no target owner, room 1, and no clipping of adjacent rooms.
    expected.U32(9).U32(0xFFFFFFFFu).U32(1).U8(0);
    expected.F32(0.0f).F32(0.0f).F32(-1.0f);
    // Taken from the light and not pinned to numbers, so for the up axis only its place in the
    // record is checked.
    expected.F32(light.mUp.x).F32(light.mUp.y).F32(light.mUp.z);
    // (0, z, -y) of a straight-down aim: the last is minus zero.
    expected.F32(0.0f).F32(-1.0f).F32(-0.0f);
    // In order: the two blend codes, delay 25, looping, period 1000, the two reserved words, start
    // time 0, age 100 and four frames.
    expected.U32(5).U32(2).F32(25.0f).U8(1).F32(1000.0f).U32(0).U32(0).F32(0.0f).F32(100.0f).U32(4);
    ASSERT_EQ(tail.size(), expected.Bytes().size());
    for (size_t i = 0; i < tail.size(); ++i) {
        EXPECT_EQ(tail[i], expected.Bytes()[i]) << "offset " << i;
    }

    // Read into a fresh catalogue: the same record, the room and owner bound again.
    EffectManager loaded;
    ASSERT_TRUE(loaded.RegisterAll());
    // The owner must be known to the new manager before the read, because the record holds only
    // its id.
    loaded.AddOwner(&owner);
    KvBinaryWriter set;
    mCatalogue->WriteInstances(set);
    KvBinaryReader in(set.Data(), set.Size(), "save");
    ASSERT_TRUE(loaded.ReadInstances(in));
    ASSERT_EQ(loaded.GetPool<LightInstance>().GetLiveCount(), 1);
    auto* read = static_cast<LightInstance*>(loaded.GetPool<LightInstance>().GetLive().Begin());
    EXPECT_EQ(read->mRoom, mNeighbour);
    EXPECT_EQ(read->mPositionOwner, &owner);
    // The original spotlight is still alive in the first catalogue, so the room now holds that one
    // and the restored one.
    EXPECT_EQ(mNeighbour->mRendererLights.GetCount(), 2) << "the spotlight lights its room again";
    KvBinaryWriter again;
    read->WriteHeader(again);
    read->WriteFields(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    loaded.ReleaseAllInstances(false);
    // Ending the restored light takes only its own projector out of the room; the original's
    // stays.
    EXPECT_EQ(mNeighbour->mRendererLights.GetCount(), 1);
}

} // namespace
