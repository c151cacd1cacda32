/*
 * Checks the camera's shake and rumble against a copy of the random generator. A test copies
 * mRandom just before the call that fills a bank, then ExpectBank repeats the draws and compares
 * each oscillator. Other checks step frames and read the displayed position, to see along which
 * axes the view moves and that it comes to rest again.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "framework/messages/message_ids.h"
#include "testsupport/simulation/sim_camera_test_fixture.h"

namespace {

using SimCameraShakeTest = CamTest;

// Every amplitude is strength x u and every period period x u, u the mean of two draws, taken
// field by field in the order side amplitude, side period, up amplitude, up period.
void ExpectBank(const SimCamera::Oscillator* bank, KvRandom& same, float strength, float period) {
    // Works on the caller's generator by reference, so it advances with each draw. The separate
    // statements below keep the order of draws fixed, which a single expression would not promise.
    auto draw = [&same] { return (same.NextUnit() + same.NextUnit()) * 0.5f; };
    for (int32_t i = 0; i < SimCamera::kBankSize; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(bank[i].mSideAmplitude, strength * draw());
        EXPECT_FLOAT_EQ(bank[i].mSidePeriod, period * draw());
        EXPECT_FLOAT_EQ(bank[i].mUpAmplitude, strength * draw());
        EXPECT_FLOAT_EQ(bank[i].mUpPeriod, period * draw());
    }
}

TEST_F(SimCameraShakeTest, AnExplosionShakesByItsDistanceAndNotFromThirtyOn) {
    struct Case {
        float distance;
        float strength;
    };
    // The expected strength falls linearly as 0.1 * (1 - distance / 30): 15 away gives 0.05, 29
    // away gives 0.1 / 30, and from 30 on there is no shake at all.
    const Case cases[] = {{0.0f, 0.1f}, {15.0f, 0.05f}, {29.0f, 0.1f / 30.0f}, {30.0f, 0.0f}, {45.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // A fresh camera for each case, so that a shake from the case before cannot pass for this
        // one.
        mCamera = std::make_unique<SimCamera>(mRandom);
        mCamera->RegisterHandlers();
        mCamera->SetPosition({10.0f, 10.0f, 2.0f});
        // The copy is taken after the camera is built and before the message is posted, so its
        // next draws are those the shake makes.
        KvRandom same = mRandom;
        KvGameMessage* explosion = KvGameMessage::Create(kMsgID_ExplosionEffect);
        explosion->AddFloat3(10.0f, 10.0f + c.distance, 2.0f);
        Post(explosion);
        EXPECT_EQ(mCamera->IsShaking(), c.strength > 0.0f);
        if (c.strength > 0.0f) {
            EXPECT_FLOAT_EQ(mCamera->GetShakeDuration(), 1.0f);
            ExpectBank(mCamera->GetShakeBank(), same, c.strength, 0.1f);
        }
    }
}

TEST_F(SimCameraShakeTest, AShakeSwaysTheViewDiesAwayAndANewOneRestartsIt) {
    mSoldier.StandAt({0.0f, 0.0f, 0.0f});
    PostFollow(kSoldierId);
    mCamera->Shake(0.1f, 1.0f, 0.1f);
    Frame(30);
    const KvVector3 eye = mSoldier.GetEyePoint();
    EXPECT_GT(DistanceSquaredVector3(mDisplay.mPosition, eye), 0.0f) << "moved off the eyes";
    EXPECT_LT(DistanceSquaredVector3(mDisplay.mPosition, eye), 0.3f * 0.3f);
    // Exact equality holds because the side vector is the cross product of the view direction and
    // up, which has no x part when looking along x.
    EXPECT_EQ(mDisplay.mPosition.x, eye.x) << "looking along x the sway is sideways (y) and up";
    EXPECT_NEAR(mCamera->GetShakeRemaining(), 0.97f, 1e-4f);

    // This leaves about 0.47 of the first shake, so the restart below happens while it is still
    // running.
    Frame(500);
    KvRandom same = mRandom;
    mCamera->Shake(0.05f, 2.0f, 0.2f);
    ExpectBank(mCamera->GetShakeBank(), same, 0.05f, 0.2f);
    EXPECT_FLOAT_EQ(mCamera->GetShakeRemaining(), 2.0f) << "the new length, not what was left";
    for (int frame = 0; frame < 21; ++frame) {
        Frame();
    }
    EXPECT_FALSE(mCamera->IsShaking());
    // The position is exactly the eyes again, so the offsets of earlier frames have not piled up.
    EXPECT_EQ(mDisplay.mPosition, eye);

    // Straight down there is no side to sway to: the view moves up and down only.
    mSoldier.mAim = {0.0f, 0.0f, -1.0f};
    mCamera->Shake(0.1f, 1.0f, 0.1f);
    Frame(30);
    EXPECT_EQ(mDisplay.mPosition.x, eye.x);
    EXPECT_EQ(mDisplay.mPosition.y, eye.y);
    EXPECT_TRUE(std::isfinite(mDisplay.mPosition.z));
}

using SimCameraRumbleTest = CamTest;

TEST_F(SimCameraRumbleTest, AWeakerRumbleOfAnotherOwnerIsRefusedAndHandlesAreNeverReused) {
    struct Step {
        float strength;
        int32_t owner;
        int32_t handle;
        float running;
    };
    // The steps build on each other: the owner column names the handle the caller claims to hold,
    // and running is the strength expected after the step. In the third step owner 1 matches the
    // running handle 1, so 0.2 may replace 0.5.
    const Step steps[] = {
        {0.5f, 0, 1, 0.5f},  // the first
        {0.2f, 0, -1, 0.5f}, // weaker, from another owner
        {0.2f, 1, 2, 0.2f},  // its owner may weaken it
        {0.2f, 0, 3, 0.2f},  // equal replaces
        {0.9f, 0, 4, 0.9f},  // stronger replaces
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.handle);
        KvRandom same = mRandom;
        EXPECT_EQ(mCamera->StartRumble(s.strength, 0.1f, s.owner), s.handle);
        EXPECT_FLOAT_EQ(mCamera->GetRumbleStrength(), s.running);
        EXPECT_TRUE(mCamera->IsRumbling());
        // A refused request fills no bank, so there is nothing new to compare.
        if (s.handle > 0) {
            ExpectBank(mCamera->GetRumbleBank(), same, s.strength, 0.1f);
        }
    }
    // Handle 2 gave way to 3 and then to 4, which is the one running now.
    mCamera->StopRumble(2);
    EXPECT_TRUE(mCamera->IsRumbling()) << "a handle that was replaced stops nothing";
    mCamera->StopRumble(4);
    EXPECT_FALSE(mCamera->IsRumbling());
    EXPECT_FLOAT_EQ(mCamera->GetRumbleStrength(), 0.0f);
    // The counter goes on from 4 although nothing is running, and the refused step used up no
    // number. A strength of 0.1 is accepted because stopping cleared the 0.9.
    EXPECT_EQ(mCamera->StartRumble(0.1f, 0.1f, 0), 5);
    mCamera->StopAnyRumble();
    EXPECT_FALSE(mCamera->IsRumbling());
}

TEST_F(SimCameraRumbleTest, ARumbleMovesTheViewUpAndDownOnly) {
    mSoldier.StandAt({3.0f, 4.0f, 0.0f});
    PostFollow(kSoldierId);
    mCamera->StartRumble(0.5f, 0.1f, 0);
    bool moved = false;
    for (int frame = 0; frame < 5; ++frame) {
        Frame(37);
        // The bank has side amplitudes too, so exact x and y show that the rumble ignores them.
        EXPECT_EQ(mDisplay.mPosition.x, 3.0f);
        EXPECT_EQ(mDisplay.mPosition.y, 4.0f);
        EXPECT_LT(std::fabs(mDisplay.mPosition.z - 1.6f), 1.5f);
        // One frame away from the eye height is enough, since the waves may happen to cancel out
        // in another.
        moved = moved || mDisplay.mPosition.z != 1.6f;
    }
    EXPECT_TRUE(moved);
}

} // namespace
